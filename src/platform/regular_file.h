#pragma once
// A file opened for reading only when it is a regular file, and never in a way that can
// block: a named pipe with no writer, a device or a directory is refused before it is
// opened. One implementation per platform (POSIX here); sizes are 64-bit everywhere.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::platform {

enum class FileKind { kRegular, kDirectory, kNamedPipe, kDevice, kSocket, kOther };

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens path for reading. False when it cannot be opened, with error set to the system's
  // error number, or when it is not a regular file, with error 0 and kind saying what it is.
  // kind is kRegular after success.
  bool Open(const std::string& path, FileKind& kind, int& error);
  // The size the file system reports when it was opened; 0 also for files whose content is
  // made as they are read (such as those under /proc).
  std::uint64_t ReportedSize() const { return m_Size; }
  // Reads up to count bytes into into: the count read, 0 at the end of the file, -1 with
  // error set.
  std::int64_t Read(std::uint8_t* into, std::size_t count, int& error);
  void Close();

 private:
  std::intptr_t m_Handle = -1;  // the platform's descriptor
  std::uint64_t m_Size = 0;
};

}  // namespace vorn::platform
