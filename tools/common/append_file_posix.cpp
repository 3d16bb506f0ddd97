#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/append_file.h"

namespace vorn::tools {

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
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  m_Handle = fd;
  error = 0;
  return true;
}

bool AppendFile::Append(const std::string& text, int& error) {
  error = 0;
  if (m_Handle < 0) {
    error = EBADF;
    return false;
  }
  // O_APPEND moves to the end and writes as one step; a regular file takes the whole piece
  // in that step. Only a signal before anything was written makes it try again.
  for (;;) {
    ssize_t written = ::write(static_cast<int>(m_Handle), text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size())) return true;
    if (written < 0 && errno == EINTR) continue;
    error = written < 0 ? errno : ENOSPC;
    return false;
  }
}

}  // namespace vorn::tools
