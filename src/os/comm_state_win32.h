#pragma once
// The platform layer's serial records and the system's, on Windows: translated field by
// field, so that the port's own algorithms run on the system's communication functions
// unchanged, and the read-back of line settings judged as on POSIX.

#include "os/serial_device.h"
#include "os/win32_api.h"

namespace vorn::platform::win32 {

DCB FromSystem(const ::DCB& system);
// Starts from the device's own record, so the reserved fields stay as the device has them.
::DCB ToSystem(const DCB& dcb, ::DCB system);
::COMMTIMEOUTS ToSystem(const COMMTIMEOUTS& timeouts);

// True when the record read back after SetCommState holds what the port set and relies on.
bool TookSettings(const ::DCB& wanted, const ::DCB& got);

// True for the errors with which a wait or a read ends when the device has gone (an adapter
// unplugged, its driver stopped), whatever ClearCommError still says. Not
// ERROR_OPERATION_ABORTED: Wine's driver ends every wait on a pty with it at once, on a line
// that works, and Close's own cancel gives it too.
bool GoneDeviceError(::DWORD error);

}  // namespace vorn::platform::win32
