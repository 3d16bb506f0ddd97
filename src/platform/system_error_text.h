#pragma once
// The system's words for its error numbers (errno on POSIX, GetLastError() on Windows).

#include <string>

namespace vorn::platform {

// The system's message for error, on one line.
std::string SystemErrorText(int error);

// Why the system refused to open a serial device, from the error number that
// SerialDriver::Open gave: the system's message, or the usual meaning of the error for a
// serial device. A hint follows on a line of its own where the error has a usual cause the
// user can mend. path, where given, is the device tried: a permission hint then names its
// group and the user by their real names.
std::string DeviceOpenErrorText(int error, const std::string& path = {});

}  // namespace vorn::platform
