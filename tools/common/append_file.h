#pragma once
// A file that is only ever added to at its end, one whole piece per write, so that pieces
// from several threads and processes appending to it never mix. One implementation per
// platform; error numbers are the system's (errno, GetLastError()), kNoReader or kWouldBlock.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vorn::tools {

class AppendFile {
 public:
  // Open's error for a named pipe that no program reads: it is refused, not waited on.
  static constexpr int kNoReader = -1;
  // Append's error when a pipe or terminal takes nothing now: nothing of the piece went out.
  static constexpr int kWouldBlock = -2;

  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, made (rw-r--r--) when missing; false with error set. Never
  // blocks: a named pipe is taken only when a reader holds it open, and a full one makes
  // Append fail with kWouldBlock instead of waiting.
  bool Open(const std::string& path, int& error);
  // Standard error, written as Append writes, without waiting either: on POSIX a pipe or a
  // terminal is opened anew for this process alone, so that what the shell or a supervisor
  // share of it stays as it was. Pieces go out as they are: nothing is cut back.
  bool OpenStandardError(int& error);
  // Adds text at the end of the file in one write; false with error set when not all of it
  // could be written. A piece is whole or absent: what a short write left of it (a full disk,
  // a file size limit) is cut off again, so the next piece starts where this one would have.
  // A pipe that took part of a long piece is given up to patience for the rest.
  bool Append(const std::string& text, int& error,
              std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
  // False once the path given to Open names another file or none (the log was moved or
  // deleted, as rotation does); true while it names the open one.
  bool PathNamesFile() const;
  // After a failed Append: the error with which cutting off its part failed, so that part
  // stays in the file; 0 when nothing of it stays.
  int CutError() const { return m_CutError; }
  bool IsOpen() const;
  void Close();

  // A file size limit (ulimit -f) then fails a write as a full disk does, instead of ending
  // the process (SIGXFSZ). For the whole process; nothing to do on Windows.
  static void FailWritesPastSizeLimit();

  // Waits until one of files may take a write, at most limit; at once where writes wait
  // (Windows).
  static void WaitWritable(std::initializer_list<const AppendFile*> files,
                           std::chrono::milliseconds limit);

 private:
  std::intptr_t m_Handle = -1;  // the platform's descriptor
  std::string m_Path;
  bool m_Plain = false;  // standard error: no lock, nothing cut back
  int m_CutError = 0;
};

}  // namespace vorn::tools
