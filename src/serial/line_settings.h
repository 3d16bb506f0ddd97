#pragma once
// How the setting texts become the device's line settings and time-outs. Pure functions.

#include <cstdint>
#include <string>

#include "platform/serial_device.h"

namespace vorn {

inline constexpr platform::DWORD kDriverBufferSize = 4096;

// Changes the record in the port's order: speed, data bits, parity, stop bits, the
// flow-control fields by index, then fNull and EofChar. Unknown texts leave their field.
void ApplyLineSettings(platform::DCB& dcb, platform::DWORD speed, const std::string& dataBits,
                       const std::string& parity, const std::string& stopBits,
                       std::int32_t flowControl);

// Reads return at once with what is waiting; writes get 19200 / speed ms per byte, no limit
// when that is 0. The speed must be above 0.
platform::COMMTIMEOUTS PortTimeouts(platform::DWORD speed);

}  // namespace vorn
