#include <cerrno>

#include "platform/device_missing.h"

namespace vorn::platform {

bool DeviceMissingError(int error) {
  switch (error) {
    case ENOENT:  // no such path, or a link to a node that is gone
    case ENODEV:  // a node with no driver behind it any more
    case ENXIO:   // a node with no device behind it
    case EIO:     // a pty whose far side has closed, an adapter being unplugged
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::platform
