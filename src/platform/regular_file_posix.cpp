#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"
#include "platform/stdio_file.h"

namespace vorn::platform {
namespace {

// Sizes past 2 GiB must be told as they are, not wrapped.
static_assert(sizeof(static_cast<struct stat*>(nullptr)->st_size) >= 8);

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kNamedPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

}  // namespace

RegularFile::~RegularFile() {
  Close();
}

void RegularFile::Close() {
  if (m_Handle >= 0) ::close(static_cast<int>(m_Handle));
  m_Handle = -1;
  m_Size = 0;
}

bool RegularFile::Open(const std::string& path, FileKind& kind, int& error) {
  Close();
  error = 0;
  kind = FileKind::kOther;
  // Look first: opening a named pipe waits for a writer, and opening a device acts on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  kind = KindOf(st.st_mode);
  if (kind != FileKind::kRegular) return false;

  // Non-blocking, in case it was replaced by a pipe since the look.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // What was opened is what counts.
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return false;
  }
  kind = KindOf(st.st_mode);
  if (kind != FileKind::kRegular) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_Handle = fd;
  m_Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

std::int64_t RegularFile::Read(std::uint8_t* into, std::size_t count, int& error) {
  error = 0;
  if (m_Handle < 0) {
    error = EBADF;
    return -1;
  }
  for (;;) {
    ssize_t n = ::read(static_cast<int>(m_Handle), into, count);
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace vorn::platform
