#include "platform/serial_info_linux.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace vorn::platform {

bool ReadLowLatencyFlag(int fd, bool& on) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  on = (info.flags & ASYNC_LOW_LATENCY) != 0;
  return true;
}

bool WriteLowLatencyFlag(int fd, bool on) {
  // Everything else goes back as read: unprivileged users may change only the user flags.
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  if (on) {
    info.flags |= ASYNC_LOW_LATENCY;
  } else {
    info.flags &= ~ASYNC_LOW_LATENCY;
  }
  return ioctl(fd, TIOCSSERIAL, &info) == 0;
}

}  // namespace vorn::platform
