#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/device_missing.h"

namespace vorn::platform {
namespace {

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers do not name.
constexpr DWORD kErrorNoSuchDevice = 433;

}  // namespace

bool DeviceMissingError(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:  // no such port (yet)
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:  // an adapter being unplugged
    // What a USB adapter's port gives while it is enumerated again (after a reset, or
    // plugged back): it comes back by itself.
    case ERROR_GEN_FAILURE:
    case kErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::platform
