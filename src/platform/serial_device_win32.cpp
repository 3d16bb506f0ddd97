// The serial driver on Windows: the system's communication functions on \\.\COMn, opened for
// exclusive overlapped use. The platform layer's records are translated field by field into
// the system's, so the port's own algorithms run here unchanged.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include "platform/serial_device.h"
#include "platform/win32_api.h"

namespace vorn::platform {
namespace {

static_assert(EV_RXCHAR == win32::kEvRxChar && MAXDWORD == win32::kMaxDword);
static_assert(PURGE_ALL == (PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
static_assert(NOPARITY == win32::kNoParity && ODDPARITY == win32::kOddParity &&
              EVENPARITY == win32::kEvenParity && MARKPARITY == win32::kMarkParity &&
              SPACEPARITY == win32::kSpaceParity);
static_assert(ONESTOPBIT == win32::kOneStopBit && ONE5STOPBITS == win32::kOne5StopBits &&
              TWOSTOPBITS == win32::kTwoStopBits);
static_assert(RTS_CONTROL_DISABLE == win32::kRtsControlDisable &&
              RTS_CONTROL_ENABLE == win32::kRtsControlEnable &&
              RTS_CONTROL_HANDSHAKE == win32::kRtsControlHandshake);
static_assert(DTR_CONTROL_DISABLE == win32::kDtrControlDisable &&
              DTR_CONTROL_ENABLE == win32::kDtrControlEnable);
static_assert(sizeof(::DCB) == 28, "the record the port's DCBlength names");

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

// Starts from the device's own record, so the reserved fields stay as the device has them.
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

bool SpeedTaken(::DWORD wanted, ::DWORD reported) {
  // As on POSIX: a driver may report the rate its divisor achieves; within 3 % the line works.
  long long difference =
      std::llabs(static_cast<long long>(wanted) - static_cast<long long>(reported));
  return difference * 100 <= static_cast<long long>(wanted) * 3;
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

class Win32SerialDevice final : public SerialDevice {
 public:
  Win32SerialDevice(HANDLE comm, HANDLE waitEvent, HANDLE readEvent, HANDLE writeEvent)
      : comm_(comm) {
    waitOv_.hEvent = waitEvent;
    readOv_.hEvent = readEvent;
    writeOv_.hEvent = writeEvent;
  }
  ~Win32SerialDevice() override {
    ::CloseHandle(comm_);  // first: it ends anything still pending on the events
    ::CloseHandle(waitOv_.hEvent);
    ::CloseHandle(readOv_.hEvent);
    ::CloseHandle(writeOv_.hEvent);
  }
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

  bool SetCommMask(DWORD mask) override {
    mask_.store(mask);
    return ::SetCommMask(comm_, mask) != 0;  // a mask of 0 ends a pending wait at once
  }
  bool SetupComm(DWORD inQueue, DWORD outQueue) override {
    return ::SetupComm(comm_, inQueue, outQueue) != 0;
  }
  bool PurgeComm(DWORD flags) override { return ::PurgeComm(comm_, flags) != 0; }
  bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) override {
    ::COMMTIMEOUTS system = ToSystem(timeouts);
    return ::SetCommTimeouts(comm_, &system) != 0;
  }

  bool GetCommState(DCB& dcb) override {
    ::DCB system{};
    system.DCBlength = sizeof system;
    if (!::GetCommState(comm_, &system)) return false;
    dcb = FromSystem(system);
    return true;
  }

  bool SetCommState(const DCB& dcb) override {
    ::DCB current{};
    current.DCBlength = sizeof current;
    if (!::GetCommState(comm_, &current)) return false;
    ::DCB wanted = ToSystem(dcb, current);
    if (!::SetCommState(comm_, &wanted)) return false;  // a setting the device cannot take
    ::DCB back{};
    back.DCBlength = sizeof back;
    return ::GetCommState(comm_, &back) && TookSettings(wanted, back);
  }

  bool WaitCommEvent(DWORD& mask) override;

  DWORD BytesWaiting() override {
    ::COMSTAT status{};
    return ClearError(&status) ? status.cbInQue : 0;
  }

  bool ReadFile(BYTE* buffer, DWORD size, DWORD& count) override;
  bool WriteFile(const BYTE* buffer, DWORD size, DWORD& written) override;

  // A device that has gone (an adapter unplugged) refuses even to tell its state.
  bool HungUp() override { return !ClearError(nullptr); }

 private:
  // Clears the device's error state so that transfers go on; false when the device is gone.
  bool ClearError(::COMSTAT* status) {
    ::DWORD errors = 0;
    ::COMSTAT ignored{};
    return ::ClearCommError(comm_, &errors, status ? status : &ignored) != 0;
  }

  // Waits for a transfer that is under way; count gets what it moved, also when it failed.
  bool Complete(OVERLAPPED& ov, DWORD& count) {
    ::DWORD moved = 0;
    for (;;) {
      if (::GetOverlappedResult(comm_, &ov, &moved, TRUE)) {
        count = moved;
        return true;
      }
      if (::GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
    count = moved;
    ClearError(nullptr);
    return false;
  }

  HANDLE comm_;
  OVERLAPPED waitOv_{};
  OVERLAPPED readOv_{};
  OVERLAPPED writeOv_{};
  ::DWORD events_ = 0;  // filled by the system when a pending wait completes
  std::atomic<DWORD> mask_{0};
};

bool Win32SerialDevice::WaitCommEvent(DWORD& mask) {
  mask = 0;
  const DWORD wanted = mask_.load();
  if (wanted == 0) return true;
  events_ = 0;
  bool ok = ::WaitCommEvent(comm_, &events_, &waitOv_) != 0;
  if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
    ::DWORD unused = 0;
    ok = ::GetOverlappedResult(comm_, &waitOv_, &unused, TRUE) != 0;
  }
  if (ok) {
    mask = events_ & wanted;  // empty when SetCommMask(0) ended the wait
    return true;
  }
  if (mask_.load() == 0) return true;  // Close changed the mask while the wait was starting
  // The wait failed: aborted, a line error, or the device gone. Clearing the error lets
  // transfers go on, and bytes already waiting are reported, so that no arrival goes
  // unreported; with none waiting the wait has failed and the watcher pauses.
  ::COMSTAT status{};
  if (ClearError(&status) && status.cbInQue > 0) {
    mask = wanted & EV_RXCHAR;
    return true;
  }
  return false;
}

bool Win32SerialDevice::ReadFile(BYTE* buffer, DWORD size, DWORD& count) {
  count = 0;
  // Exactly what is waiting: such a read completes at once under any read time-outs.
  const DWORD wanted = std::min(size, BytesWaiting());
  if (wanted == 0) return true;
  ::DWORD read = 0;
  if (::ReadFile(comm_, buffer, wanted, &read, &readOv_)) {
    count = read;
    return true;
  }
  if (::GetLastError() == ERROR_IO_PENDING) return Complete(readOv_, count);
  ClearError(nullptr);
  return false;
}

bool Win32SerialDevice::WriteFile(const BYTE* buffer, DWORD size, DWORD& written) {
  written = 0;
  if (size == 0) return true;
  ::DWORD sent = 0;
  // The driver applies the write time-outs; one that runs out completes the write short.
  if (::WriteFile(comm_, buffer, size, &sent, &writeOv_)) {
    written = sent;
    return written == size;
  }
  if (::GetLastError() == ERROR_IO_PENDING) return Complete(writeOv_, written) && written == size;
  ClearError(nullptr);
  return false;
}

HANDLE NewEvent() {
  return ::CreateEventA(nullptr, TRUE, FALSE, nullptr);  // manual reset, not signalled
}

class Win32SerialDriver final : public SerialDriver {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string& name, int* error) override {
    ::DWORD err = 0;
    auto device = OpenExclusive(DevicePathForName(name), err);
    if (error) *error = static_cast<int>(err);
    return device;
  }

 private:
  static std::unique_ptr<SerialDevice> OpenExclusive(const std::string& path, ::DWORD& err) {
    // Share mode 0: the system refuses the device while another program has it open.
    HANDLE comm =
        ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (comm == INVALID_HANDLE_VALUE) {
      err = ::GetLastError();
      return nullptr;
    }
    if (::GetFileType(comm) != FILE_TYPE_CHAR) {  // a file or a pipe, not a device
      ::CloseHandle(comm);
      err = ERROR_INVALID_FUNCTION;
      return nullptr;
    }
    HANDLE events[3] = {NewEvent(), NewEvent(), NewEvent()};
    if (events[0] && events[1] && events[2]) {
      return std::make_unique<Win32SerialDevice>(comm, events[0], events[1], events[2]);
    }
    err = ::GetLastError();
    for (HANDLE event : events) {
      if (event) ::CloseHandle(event);
    }
    ::CloseHandle(comm);
    return nullptr;
  }
};

bool IsComName(const std::string& name) {
  if (name.size() < 4) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
  }
  return std::all_of(name.begin() + 3, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

SerialDriver& SystemSerialDriver() {
  static Win32SerialDriver driver;
  return driver;
}

std::string DevicePathForName(const std::string& name) {
  // COM10 and above exist only in the device namespace; COM1 to COM9 are found there too.
  return IsComName(name) ? "\\\\.\\" + name : name;
}

}  // namespace vorn::platform
