// The append-only file on POSIX. The log's and standard error's descriptors are
// non-blocking: vorn-serve's one writer thread must never sit in a write that a reader who
// stopped reading holds up.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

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
  // one, and a full one fails a write (EAGAIN) instead of holding the writer. A piece of up
  // to PIPE_BUF bytes still goes into a pipe whole or not at all.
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
  m_Handle = fd;
  m_Path = path;
  m_Plain = false;
  error = 0;
  return true;
}

bool AppendFile::OpenStandardError(int& error) {
  Close();
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) {
    error = errno;
    return false;
  }
  int fd = -1;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    // Setting O_NONBLOCK on descriptor 2 itself would change it for every process sharing
    // it (a shell left with a non-blocking terminal); a description of our own does not.
    fd = ::open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);  // a file: writes do not wait
  if (fd < 0) {
    error = errno;
    return false;
  }
  m_Handle = fd;
  m_Path.clear();
  m_Plain = true;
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

namespace {

// A socket as standard error (a service's journal stream) is shared with whoever started us:
// send() alone can be told not to wait without changing it for them.
ssize_t Write(int fd, const char* data, std::size_t size, bool plain) {
  struct stat st {};
  if (plain && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
    return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  return ::write(fd, data, size);
}

bool WaitFor(int fd, int milliseconds) {
  pollfd one{fd, POLLOUT, 0};
  return ::poll(&one, 1, milliseconds) > 0;
}

}  // namespace

bool AppendFile::Append(const std::string& text, int& error, std::chrono::milliseconds patience) {
  error = 0;
  if (m_Handle < 0) {
    error = EBADF;
    return false;
  }
  const int fd = static_cast<int>(m_Handle);
  struct stat st {};
  const bool regular = !m_Plain && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::optional<AppendLock> lock;
  if (regular) lock.emplace(fd);
  const off_t before = regular && ::fstat(fd, &st) == 0 ? st.st_size : -1;
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  // O_APPEND moves to the end and writes as one step; a regular file takes the whole piece
  // in that step unless it runs out of room. A signal may cut a write short, and a pipe or
  // terminal may take part of a long piece: the rest follows as it takes more.
  std::size_t done = 0;
  for (;;) {
    errno = 0;
    const ssize_t written = Write(fd, text.data() + done, text.size() - done, m_Plain);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && done > 0 &&
        std::chrono::steady_clock::now() < giveUp) {
      WaitFor(fd, 20);
      continue;
    }
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
    if (done == text.size()) return true;
  }
  error = errno != 0 ? errno : ENOSPC;
  if (error == EAGAIN || error == EWOULDBLOCK) error = kWouldBlock;
  m_CutError = 0;
  if (done > 0 && before >= 0 && ::ftruncate(fd, before) != 0) m_CutError = errno;
  return false;
}

void AppendFile::FailWritesPastSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void AppendFile::WaitWritable(std::initializer_list<const AppendFile*> files,
                              std::chrono::milliseconds limit) {
  std::vector<pollfd> fds;
  for (const AppendFile* file : files) {
    if (file && file->m_Handle >= 0) fds.push_back({static_cast<int>(file->m_Handle), POLLOUT, 0});
  }
  if (fds.empty()) return;
  ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
}

}  // namespace vorn::tools
