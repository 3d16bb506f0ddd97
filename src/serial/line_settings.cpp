#include "serial/line_settings.h"

#include "platform/decimal_prefix.h"

namespace vorn {
namespace {

using platform::DCB;

void ApplyParity(DCB& dcb, const std::string& parity) {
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
  if (stopBits.size() != 1) {
    dcb.StopBits = platform::ONE5STOPBITS;
  } else {
    dcb.StopBits = stopBits[0] == '1' ? platform::ONESTOPBIT : platform::TWOSTOPBITS;
  }
}

void ApplyFlowControl(DCB& dcb, std::int32_t index) {
  if (index < 0 || index > 3) return;
  bool xonXoff = index == 1 || index == 3;
  bool rts = index == 2 || index == 3;
  dcb.fOutX = xonXoff ? 1 : 0;
  dcb.fInX = xonXoff ? 1 : 0;
  // Held raised, not handshaking: CTS is not watched.
  dcb.fRtsControl = rts ? platform::RTS_CONTROL_ENABLE : platform::RTS_CONTROL_DISABLE;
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
  dcb.ByteSize = static_cast<platform::BYTE>(platform::DecimalPrefix(dataBits) & 0xFF);
  ApplyParity(dcb, parity);
  ApplyStopBits(dcb, stopBits);
  ApplyFlowControl(dcb, flowControl);
  dcb.fNull = 0;  // 0x00 is data, never discarded
  dcb.EofChar = 0;
}

platform::COMMTIMEOUTS PortTimeouts(platform::DWORD speed) {
  platform::COMMTIMEOUTS t;
  t.ReadIntervalTimeout = platform::MAXDWORD;
  t.ReadTotalTimeoutMultiplier = platform::MAXDWORD;
  t.ReadTotalTimeoutConstant = 255;
  t.WriteTotalTimeoutMultiplier = 19200 / speed;
  t.WriteTotalTimeoutConstant = 0;
  return t;
}

}  // namespace vorn
