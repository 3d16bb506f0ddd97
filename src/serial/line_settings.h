#pragma once
// How the setting texts become the device's line settings and time-outs. Pure functions.

#include <cstdint>
#include <string>

#include "os/serial_device.h"

namespace vorn {

inline constexpr platform::DWORD kDriverBufferSize = 4096;

// Changes the record in the port's order: speed, data bits, parity, stop bits, the
// flow-control fields by index, then fNull and EofChar. Unknown texts leave their field.
void ApplyLineSettings(platform::DCB& dcb, platform::DWORD speed, const std::string& dataBits,
                       const std::string& parity, const std::string& stopBits,
                       std::int32_t flowControl);

// The rule of line settings that the data-bits and stop-bits texts break, as they map onto the
// record (5 to 8 data bits; 1.5 stop bits only with 5 data bits, 2 never with 5); empty when
// they keep it. Drivers refuse such a line, so it is told before any device is tried.
std::string BrokenLineRule(const std::string& dataBits, const std::string& stopBits);

// Reads return at once with what is waiting; writes get 19200 / speed ms per byte, no limit
// when that is 0. The speed must be above 0.
platform::COMMTIMEOUTS PortTimeouts(platform::DWORD speed);

// Every write has a deadline, at every speed: twice the time its bytes take on the wire plus
// two seconds, and never less than count x multiplier. The factor lets a target read at half
// the line's rate (pauses under Xon/Xoff); the constant covers a pause that does not grow
// with the reply, such as a target erasing a 64 KiB flash block (up to 2 s on common serial
// NOR flash) before it reads on.
inline constexpr platform::DWORD kWriteWireFactor = 2;
inline constexpr platform::DWORD kWriteMarginMs = 2000;

// Time on the wire of count characters, sent times over, in ms rounded up: a start bit, the
// data bits, a parity bit unless there is none, and the stop bits (1.5 counted as such) per
// character, at the record's speed (above 0). A write's deadline is built on it.
platform::DWORD WireTimeMs(platform::DWORD count, const platform::DCB& line,
                           platform::DWORD times = 1);

// The deadline of a write of count bytes, in ms, under the line and time-outs of the port.
platform::DWORD WriteDeadlineMs(platform::DWORD count, const platform::DCB& line,
                                const platform::COMMTIMEOUTS& timeouts);

// The WriteTotalTimeoutConstant that makes a write of count bytes end at its deadline.
platform::DWORD WriteTimeoutConstant(platform::DWORD count, const platform::DCB& line,
                                     const platform::COMMTIMEOUTS& timeouts);

}  // namespace vorn
