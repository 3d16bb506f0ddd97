// How the setting texts become the device's line settings and time-outs.
#include "serial/line_settings.h"

#include <algorithm>

#include "os/os.h"

namespace vorn {
namespace {

using platform::DCB;
using platform::DWORD;

// Keeps a capped result within a DWORD and distinct from MAXDWORD itself.
constexpr std::uint64_t kLongestDeadline = platform::MAXDWORD - 1;

// One character on the line in half bits, so that 1.5 stop bits count exactly.
std::uint64_t HalfBitsPerCharacter(const DCB& line) {
  std::uint64_t stopHalves = line.StopBits == platform::ONESTOPBIT     ? 2
                             : line.StopBits == platform::ONE5STOPBITS ? 3
                                                                       : 4;
  std::uint64_t parity = line.Parity == platform::NOPARITY ? 0 : 1;
  // 8 data bits, no parity and 1 stop bit give 2 * 9 + 2 = 20 half bits, which is 10 bits.
  return 2 * (1 + line.ByteSize + parity) + stopHalves;
}

// count characters at factor times their wire time, in ms rounded up.
std::uint64_t ScaledWireMs(DWORD count, const DCB& line, std::uint64_t factor) {
  std::uint64_t halfBitMs = std::uint64_t{count} * HalfBitsPerCharacter(line) * 1000 * factor;
  // Half bits per second; the minimum of 1 keeps a zero speed from dividing by zero.
  std::uint64_t perSecond = 2 * std::uint64_t{std::max<DWORD>(line.BaudRate, 1)};
  // Rounds up: 100 characters of 20 half bits at 9600 are 2000000 / 19200 = 104.2, so 105 ms.
  return (halfBitMs + perSecond - 1) / perSecond;
}

void ApplyParity(DCB& dcb, const std::string& parity) {
  // An empty text has no first letter to read; BrokenLineRule relies on this to leave parity
  // alone.
  if (parity.empty()) return;
  switch (parity[0]) {  // the first letter alone, case-sensitive
    case 'E':
      dcb.Parity = platform::EVENPARITY;
      break;
    case 'O':
      dcb.Parity = platform::ODDPARITY;
      break;
    case 'N':
      dcb.Parity = platform::NOPARITY;
      break;
    case 'M':
      dcb.Parity = platform::MARKPARITY;
      break;
    case 'S':
      dcb.Parity = platform::SPACEPARITY;
      break;
    default:
      break;
  }
}

void ApplyStopBits(DCB& dcb, const std::string& stopBits) {
  // Only the length marks 1.5: "1.5" and also an empty text land here. A single character other
  // than '1' means 2 stop bits.
  if (stopBits.size() != 1) {
    dcb.StopBits = platform::ONE5STOPBITS;
  } else {
    dcb.StopBits = stopBits[0] == '1' ? platform::ONESTOPBIT : platform::TWOSTOPBITS;
  }
}

void ApplyFlowControl(DCB& dcb, std::int32_t index) {
  // An index outside 0 to 3 leaves each flow field as the record had it; BrokenLineRule passes -1
  // for that.
  if (index < 0 || index > 3) return;
  // 0 is neither, 1 is Xon/Xoff, 2 is RTS and 3 is both.
  bool xonXoff = index == 1 || index == 3;
  bool rts = index == 2 || index == 3;
  dcb.fOutX = xonXoff ? 1 : 0;
  dcb.fInX = xonXoff ? 1 : 0;
  // Held raised, not handshaking: CTS is not watched.
  dcb.fRtsControl = rts ? platform::RTS_CONTROL_ENABLE : platform::RTS_CONTROL_DISABLE;
  // None of the four watches CTS, DSR or stops on a line error: what the previous program
  // left in the driver would stall the replies.
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fAbortOnError = 0;
  // Without Xon/Xoff the characters and limits already in the record stay.
  if (xonXoff) {
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
  }
}

}  // namespace

void ApplyLineSettings(DCB& dcb, platform::DWORD speed, const std::string& dataBits,
                       const std::string& parity, const std::string& stopBits,
                       std::int32_t flowControl) {
  dcb.BaudRate = speed;
  // Only the low byte is kept, so a parsed 264 becomes 8.
  dcb.ByteSize = static_cast<platform::BYTE>(platform::DecimalPrefix(dataBits) & 0xFF);
  ApplyParity(dcb, parity);
  ApplyStopBits(dcb, stopBits);
  ApplyFlowControl(dcb, flowControl);
  dcb.fNull = 0;  // 0x00 is data, never discarded
  dcb.EofChar = 0;
}

std::string BrokenLineRule(const std::string& dataBits, const std::string& stopBits) {
  // A zeroed scratch record; the speed of 1 is never looked at, since the rule concerns only data
  // and stop bits.
  DCB dcb{};
  ApplyLineSettings(dcb, 1, dataBits, "", stopBits, -1);
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return "a line has 5 to 8 data bits";
  if (dcb.StopBits == platform::ONE5STOPBITS && dcb.ByteSize != 5) {
    return "1.5 stop bits go only with 5 data bits";
  }
  if (dcb.StopBits == platform::TWOSTOPBITS && dcb.ByteSize == 5) {
    return "2 stop bits do not go with 5 data bits";
  }
  return {};
}

platform::COMMTIMEOUTS PortTimeouts(platform::DWORD speed) {
  platform::COMMTIMEOUTS t;
  t.ReadIntervalTimeout = platform::MAXDWORD;
  t.ReadTotalTimeoutMultiplier = platform::MAXDWORD;
  t.ReadTotalTimeoutConstant = 255;
  // Integer division: 9600 gives 2 ms per byte, 19200 gives 1, and speeds above 19200 give 0. A
  // speed of 0 would divide by zero.
  t.WriteTotalTimeoutMultiplier = 19200 / speed;
  t.WriteTotalTimeoutConstant = 0;
  return t;
}

DWORD WireTimeMs(DWORD count, const DCB& line, DWORD times) {
  return static_cast<DWORD>(std::min(ScaledWireMs(count, line, times), kLongestDeadline));
}

DWORD WriteDeadlineMs(DWORD count, const DCB& line, const platform::COMMTIMEOUTS& timeouts) {
  // Past the longest deadline the wire time is cut to it, which the sum below exceeds anyway.
  std::uint64_t ours = std::uint64_t{WireTimeMs(count, line, kWriteWireFactor)} + kWriteMarginMs;
  std::uint64_t table = std::uint64_t{count} * timeouts.WriteTotalTimeoutMultiplier;
  return static_cast<DWORD>(std::min(std::max(ours, table), kLongestDeadline));
}

DWORD WriteTimeoutConstant(DWORD count, const DCB& line, const platform::COMMTIMEOUTS& timeouts) {
  std::uint64_t deadline = WriteDeadlineMs(count, line, timeouts);
  std::uint64_t table = std::uint64_t{count} * timeouts.WriteTotalTimeoutMultiplier;
  // The device adds count times the multiplier to the constant, so that share is taken off here:
  // 2209 - 200 = 2009. The min keeps the difference from wrapping when the cap has put the
  // deadline below the table's value.
  return static_cast<DWORD>(deadline - std::min(table, deadline));
}

}  // namespace vorn
