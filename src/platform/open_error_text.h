#pragma once
// Why the system refused to open a serial device, in the system's own words, from the error
// number that SerialDriver::Open gave (errno on POSIX, GetLastError() on Windows). A hint
// follows on a line of its own where the error has a usual cause the user can mend.

#include <string>

namespace vorn::platform {

std::string DeviceOpenErrorText(int error);

}  // namespace vorn::platform
