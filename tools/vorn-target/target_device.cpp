/*
 * Opens a path as the target's descriptor and, when it is a terminal, sets its speed and framing
 * and flushes it before handing it over. If the settings are refused the descriptor is closed
 * here, so the caller owns one only when the result is not -1.
 */
#include "vorn-target/target_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/tty_posix.h"
#include "serial/line_settings.h"

namespace vorn::tools {

int OpenTargetDevice(const std::string& path, std::uint32_t speed, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    if (errno == EACCES) error += " (serial devices belong to the dialout group)";
    return -1;
  }
  if (!isatty(fd)) return fd;  // a fifo or socket stand-in: nothing to set
  platform::DCB dcb{};
  platform::ReadTtySettings(fd, dcb);
  ApplyLineSettings(dcb, speed, "8", "None", "1", 0);
  if (!platform::WriteTtySettings(fd, dcb)) {
    error = path + " does not take " + std::to_string(speed) + " bit/s, 8 data bits, no parity";
    close(fd);
    return -1;
  }
  platform::FlushTty(fd);
  return fd;
}

}  // namespace vorn::tools
