#include "platform/comm_state_win32.h"

#include <cstdlib>

namespace vorn::platform::win32 {
namespace {

// The platform layer's names have the system's values.
static_assert(EV_RXCHAR == kEvRxChar && MAXDWORD == kMaxDword);
static_assert(PURGE_TXABORT == kPurgeTxAbort && PURGE_RXABORT == kPurgeRxAbort &&
              PURGE_TXCLEAR == kPurgeTxClear && PURGE_RXCLEAR == kPurgeRxClear &&
              PURGE_ALL == (kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear));
static_assert(NOPARITY == kNoParity && ODDPARITY == kOddParity && EVENPARITY == kEvenParity &&
              MARKPARITY == kMarkParity && SPACEPARITY == kSpaceParity);
static_assert(ONESTOPBIT == kOneStopBit && ONE5STOPBITS == kOne5StopBits &&
              TWOSTOPBITS == kTwoStopBits);
static_assert(RTS_CONTROL_DISABLE == kRtsControlDisable &&
              RTS_CONTROL_ENABLE == kRtsControlEnable &&
              RTS_CONTROL_HANDSHAKE == kRtsControlHandshake);
static_assert(DTR_CONTROL_DISABLE == kDtrControlDisable && DTR_CONTROL_ENABLE == kDtrControlEnable);
static_assert(sizeof(::DCB) == 28, "the record the port's DCBlength names");

bool SpeedTaken(::DWORD wanted, ::DWORD reported) {
  // As on POSIX: a driver may report the rate its divisor achieves; within 3 % the line works.
  long long difference =
      std::llabs(static_cast<long long>(wanted) - static_cast<long long>(reported));
  return difference * 100 <= static_cast<long long>(wanted) * 3;
}

}  // namespace

DCB FromSystem(const ::DCB& s) {
  DCB d;
  d.DCBlength = s.DCBlength;
  d.BaudRate = s.BaudRate;
  d.fBinary = s.fBinary;
  d.fParity = s.fParity;
  d.fOutxCtsFlow = s.fOutxCtsFlow;
  d.fOutxDsrFlow = s.fOutxDsrFlow;
  d.fDtrControl = s.fDtrControl;
  d.fDsrSensitivity = s.fDsrSensitivity;
  d.fTXContinueOnXoff = s.fTXContinueOnXoff;
  d.fOutX = s.fOutX;
  d.fInX = s.fInX;
  d.fErrorChar = s.fErrorChar;
  d.fNull = s.fNull;
  d.fRtsControl = s.fRtsControl;
  d.fAbortOnError = s.fAbortOnError;
  d.XonLim = s.XonLim;
  d.XoffLim = s.XoffLim;
  d.ByteSize = s.ByteSize;
  d.Parity = s.Parity;
  d.StopBits = s.StopBits;
  d.XonChar = s.XonChar;
  d.XoffChar = s.XoffChar;
  d.ErrorChar = s.ErrorChar;
  d.EofChar = s.EofChar;
  d.EvtChar = s.EvtChar;
  return d;
}

::DCB ToSystem(const DCB& d, ::DCB s) {
  s.DCBlength = sizeof(::DCB);
  s.BaudRate = d.BaudRate;
  s.fBinary = d.fBinary & 1u;
  s.fParity = d.fParity & 1u;
  s.fOutxCtsFlow = d.fOutxCtsFlow & 1u;
  s.fOutxDsrFlow = d.fOutxDsrFlow & 1u;
  s.fDtrControl = d.fDtrControl & 3u;
  s.fDsrSensitivity = d.fDsrSensitivity & 1u;
  s.fTXContinueOnXoff = d.fTXContinueOnXoff & 1u;
  s.fOutX = d.fOutX & 1u;
  s.fInX = d.fInX & 1u;
  s.fErrorChar = d.fErrorChar & 1u;
  s.fNull = d.fNull & 1u;
  s.fRtsControl = d.fRtsControl & 3u;
  s.fAbortOnError = d.fAbortOnError & 1u;
  s.XonLim = d.XonLim;
  s.XoffLim = d.XoffLim;
  s.ByteSize = d.ByteSize;
  s.Parity = d.Parity;
  s.StopBits = d.StopBits;
  s.XonChar = d.XonChar;
  s.XoffChar = d.XoffChar;
  s.ErrorChar = d.ErrorChar;
  s.EofChar = d.EofChar;
  s.EvtChar = d.EvtChar;
  return s;
}

::COMMTIMEOUTS ToSystem(const COMMTIMEOUTS& t) {
  ::COMMTIMEOUTS s{};
  s.ReadIntervalTimeout = t.ReadIntervalTimeout;
  s.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
  s.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
  s.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
  s.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
  return s;
}

// What the port set and relies on, judged as on POSIX: not the Xon/Xoff limits, not the
// fields it leaves alone, and not RTS, which a device without modem lines reports as it
// likes and which SetCommState itself refuses when it cannot be had.
bool TookSettings(const ::DCB& want, const ::DCB& got) {
  return SpeedTaken(want.BaudRate, got.BaudRate) && want.ByteSize == got.ByteSize &&
         want.Parity == got.Parity && want.StopBits == got.StopBits && want.fOutX == got.fOutX &&
         want.fInX == got.fInX && want.XonChar == got.XonChar && want.XoffChar == got.XoffChar &&
         want.fOutxCtsFlow == got.fOutxCtsFlow;
}

bool GoneDeviceError(::DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:  // what a USB serial driver gives once its device is removed
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::platform::win32
