#include <cerrno>
#include <cstring>

#include "platform/system_error_text.h"

namespace vorn::platform {

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

std::string DeviceOpenErrorText(int error) {
  switch (error) {
    case EBUSY:  // the driver's word for a device that another program holds
      return "it is in use by another program";
    case ENOTTY:  // the driver's word for something that is no terminal
      return "it is not a serial device";
    case EACCES:
    case EPERM:
      return SystemErrorText(error) +
             "\nhint: serial devices belong to the dialout group; add yourself with "
             "'sudo usermod -aG dialout $USER' and log in again";
    default:
      return SystemErrorText(error);
  }
}

}  // namespace vorn::platform
