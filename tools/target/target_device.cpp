/*
 * Opens the target's end of the line and returns a descriptor the caller must close, or -1 with a
 * one-line reason in error. A terminal gets the asked speed and 8N1 before it is flushed; anything
 * else is returned as opened.
 */
#include "target/target_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/termios2_linux.h"
#include "serial/line_settings.h"

namespace vorn::tools {

namespace {

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  unsigned int m = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;  // Unix98 pty slaves
}

}  // namespace

int OpenTargetDevice(const std::string& path, std::uint32_t speed, std::string& error) {
  // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the line from becoming
  // this process's controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    if (errno == EACCES) error += " (serial devices belong to the dialout group)";
    return -1;
  }
  if (!isatty(fd)) return fd;  // a fifo or socket stand-in: nothing to set
  platform::DCB dcb{};
  platform::ReadLineSettings(fd, dcb);
  ApplyLineSettings(dcb, speed, "8", "None", "1", 0);
  if (!platform::WriteLineSettings(fd, dcb, IsPtySlave(fd))) {
    error = path + " does not take " + std::to_string(speed) + " bit/s, 8 data bits, no parity";
    close(fd);
    return -1;
  }
  platform::FlushLine(fd);
  return fd;
}

}  // namespace vorn::tools
