#pragma once
// A file that is only ever added to at its end, one whole piece per write, so that pieces
// from several threads and processes appending to it never mix. One implementation per
// platform; error numbers are the system's (errno, GetLastError()).

#include <cstdint>
#include <string>

namespace vorn::tools {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, made (rw-r--r--) when missing; false with error set.
  bool Open(const std::string& path, int& error);
  // Adds text at the end of the file in one write; false with error set when not all of it
  // could be written.
  bool Append(const std::string& text, int& error);
  bool IsOpen() const;
  void Close();

 private:
  std::intptr_t m_Handle = -1;  // the platform's descriptor
};

}  // namespace vorn::tools
