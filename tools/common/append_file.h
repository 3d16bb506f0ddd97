#pragma once
// A file that is only ever added to at its end, one whole piece per write, so that pieces
// from several threads and processes appending to it never mix. One implementation per
// platform; error numbers are the system's (errno, GetLastError()), or kNoReader.

#include <cstdint>
#include <string>

namespace vorn::tools {

class AppendFile {
 public:
  // Open's error for a named pipe that no program reads: it is refused, not waited on.
  static constexpr int kNoReader = -1;

  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, made (rw-r--r--) when missing; false with error set. Never
  // blocks: a named pipe is taken only when a reader holds it open.
  bool Open(const std::string& path, int& error);
  // Adds text at the end of the file in one write; false with error set when not all of it
  // could be written. A piece is whole or absent: what a short write left of it (a full disk,
  // a file size limit) is cut off again, so the next piece starts where this one would have.
  bool Append(const std::string& text, int& error);
  // False once the path given to Open names another file or none (the log was moved or
  // deleted, as rotation does); true while it names the open one.
  bool PathNamesFile() const;
  // After a failed Append: the error with which cutting off its part failed, so that part
  // stays in the file; 0 when nothing of it stays.
  int CutError() const { return m_CutError; }
  bool IsOpen() const;
  void Close();

 private:
  std::intptr_t m_Handle = -1;  // the platform's descriptor
  std::string m_Path;
  int m_CutError = 0;
};

}  // namespace vorn::tools
