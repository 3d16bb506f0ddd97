// The append-only file on POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/append_file.h"

namespace vorn::tools {

namespace {

// Holds the file's advisory lock for one append, so that the length taken before a write is
// still the length to cut back to after a short one, whoever else appends.
class AppendLock {
 public:
  explicit AppendLock(int fd) : fd_(fd), held_(::flock(fd, LOCK_EX) == 0) {}
  ~AppendLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  int fd_;
  bool held_;
};

}  // namespace

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::IsOpen() const {
  return m_Handle >= 0;
}

void AppendFile::Close() {
  if (m_Handle >= 0) ::close(static_cast<int>(m_Handle));
  m_Handle = -1;
}

bool AppendFile::Open(const std::string& path, int& error) {
  Close();
  // O_NONBLOCK so that a named pipe without a reader fails (ENXIO) instead of waiting for
  // one; the writes then block again, so that a record to a pipe goes out whole.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      error = kNoReader;
    }
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_Handle = fd;
  m_Path = path;
  error = 0;
  return true;
}

bool AppendFile::PathNamesFile() const {
  if (m_Handle < 0) return false;
  struct stat open {};
  struct stat named {};
  if (::fstat(static_cast<int>(m_Handle), &open) != 0) return true;  // nothing to judge by
  if (::stat(m_Path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool AppendFile::Append(const std::string& text, int& error) {
  error = 0;
  if (m_Handle < 0) {
    error = EBADF;
    return false;
  }
  const int fd = static_cast<int>(m_Handle);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::optional<AppendLock> lock;
  if (regular) lock.emplace(fd);
  const off_t before = regular && ::fstat(fd, &st) == 0 ? st.st_size : -1;
  // O_APPEND moves to the end and writes as one step; a regular file takes the whole piece
  // in that step unless it runs out of room. A signal may cut a write short.
  std::size_t done = 0;
  for (;;) {
    errno = 0;
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
    if (done == text.size()) return true;
  }
  error = errno != 0 ? errno : ENOSPC;
  m_CutError = 0;
  if (done > 0 && before >= 0 && ::ftruncate(fd, before) != 0) m_CutError = errno;
  return false;
}

}  // namespace vorn::tools
