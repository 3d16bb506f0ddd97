#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/device_missing.h"

namespace vorn::platform {

bool DeviceMissingError(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:  // no such port (yet)
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:  // an adapter being unplugged
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::platform
