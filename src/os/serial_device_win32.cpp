// The serial driver on Windows: the system's communication functions on \\.\COMn, opened for
// exclusive overlapped use, with the port's records translated into the system's, and the
// line settings given back at close.

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <tuple>

#include "os/comm_state_win32.h"
#include "os/os.h"
#include "os/serial_device.h"
#include "os/win32_api.h"

namespace vorn::platform {

namespace {

// How long a wait that failed at once on a working device holds before it looks at the
// bytes waiting; a change of the mask ends it early.
constexpr ::DWORD kFailedWaitPollMs = 20;
// A write waiting for the line looks up this often, so that its owner can serve windows or
// notice Ctrl+C.
constexpr ::DWORD kWriteSliceMs = 20;
// How long a cancelled wait may take to complete before the watcher leaves it to the driver.
constexpr ::DWORD kCancelledWaitMs = 500;

// The record a pending WaitCommEvent completes through, with the mask the system fills in.
// The system writes into both until the wait completes, so a wait whose driver never
// completes it, even when cancelled, keeps them for good.
struct EventWait {
  ::OVERLAPPED ov{};
  ::DWORD events = 0;
};

// The manual-reset events a device needs: one per overlapped record, and one that a change
// of the event mask to 0 sets.
using DeviceEvents = std::array<::HANDLE, 4>;

class Win32SerialDevice final : public SerialDevice {
 public:
  Win32SerialDevice(::HANDLE comm, const DeviceEvents& events)
      : comm_(comm), maskCleared_(events[3]), wait_(std::make_unique<EventWait>()) {
    wait_->ov.hEvent = events[0];
    readOv_.hEvent = events[1];
    writeOv_.hEvent = events[2];
    before_.DCBlength = sizeof before_;
    saved_ = ::GetCommState(comm_, &before_) != 0;
  }
  ~Win32SerialDevice() override {
    if (saved_) ::SetCommState(comm_, &before_);  // the port is left as it was found
    ::CloseHandle(comm_);  // before the events: it ends anything still pending on them
    if (wait_) ::CloseHandle(wait_->ov.hEvent);  // else the wait that kept it may still set it
    for (::HANDLE event : {readOv_.hEvent, writeOv_.hEvent, maskCleared_}) ::CloseHandle(event);
  }
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

  bool SetCommMask(DWORD mask) override {
    std::lock_guard<std::mutex> lock(waitLock_);
    mask_.store(mask);
    if (mask != 0) cancelled_ = false;
    mask == 0 ? ::SetEvent(maskCleared_) : ::ResetEvent(maskCleared_);
    return ::SetCommMask(comm_, mask) != 0;  // a mask of 0 ends a pending wait, on most drivers
  }

  // Under the lock that a wait starts under: a wait either has started, and is cancelled
  // here, or finds the cancel and does not start.
  void CancelWait() override {
    std::lock_guard<std::mutex> lock(waitLock_);
    cancelled_ = true;
    ::SetEvent(maskCleared_);
    if (waitPending_ && wait_) ::CancelIoEx(comm_, &wait_->ov);
  }
  bool SetupComm(DWORD inQueue, DWORD outQueue) override {
    return ::SetupComm(comm_, inQueue, outQueue) != 0;
  }
  bool PurgeComm(DWORD flags) override { return ::PurgeComm(comm_, flags) != 0; }
  bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) override {
    ::COMMTIMEOUTS system = win32::ToSystem(timeouts);
    return ::SetCommTimeouts(comm_, &system) != 0;
  }

  bool GetCommState(DCB& dcb) override {
    ::DCB system{};
    system.DCBlength = sizeof system;
    if (!::GetCommState(comm_, &system)) return false;
    dcb = win32::FromSystem(system);
    return true;
  }

  // Set, then read back: a driver may accept a setting it does not keep.
  bool SetCommState(const DCB& dcb) override {
    ::DCB current{};
    current.DCBlength = sizeof current;
    if (!::GetCommState(comm_, &current)) return false;
    ::DCB wanted = win32::ToSystem(dcb, current);
    if (!::SetCommState(comm_, &wanted)) return false;  // a setting the device cannot take
    ::DCB back{};
    back.DCBlength = sizeof back;
    return ::GetCommState(comm_, &back) && win32::TookSettings(wanted, back);
  }

  bool WaitCommEvent(DWORD& mask) override;

  DWORD BytesWaiting() override {
    ::COMSTAT status{};
    return ClearError(&status) ? status.cbInQue : 0;
  }

  bool ReadFile(BYTE* buffer, DWORD size, DWORD& count) override;
  bool WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                 const KeepWaiting& keepWaiting) override;

  DWORD OutputWaiting() override {
    ::COMSTAT status{};
    return ClearError(&status) ? status.cbOutQue : 0;
  }

  // A device that has gone (an adapter unplugged) refuses even to tell its state.
  // So does one whose wait or read failed as only a gone device's does.
  bool HungUp() override { return gone_.load() || !ClearError(nullptr); }

 private:
  // Clears the device's error state so that transfers go on; false when the device is gone.
  bool ClearError(::COMSTAT* status) {
    ::DWORD errors = 0;
    ::COMSTAT ignored{};
    return ::ClearCommError(comm_, &errors, status ? status : &ignored) != 0;
  }

  bool WaitFailed(DWORD wanted, DWORD error, DWORD& mask);
  bool StartWait(DWORD& error);
  bool FinishWait(DWORD& error);
  bool AwaitWrite(DWORD& written, const KeepWaiting& keepWaiting);

  // Waits for a transfer that is under way; count gets what it moved, also when it failed.
  bool Complete(::OVERLAPPED& ov, DWORD& count) {
    ::DWORD moved = 0;
    for (;;) {
      if (::GetOverlappedResult(comm_, &ov, &moved, TRUE)) {
        count = moved;
        return true;
      }
      if (::GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
    count = moved;
    const ::DWORD error = ::GetLastError();
    ClearError(nullptr);
    ::SetLastError(error);  // the transfer's, for the caller
    return false;
  }

  ::HANDLE comm_;
  ::HANDLE maskCleared_;
  std::unique_ptr<EventWait> wait_;  // null once a cancelled wait was left to its driver
  ::OVERLAPPED readOv_{};
  ::OVERLAPPED writeOv_{};
  std::mutex waitLock_;            // orders the start of a wait against its cancel
  bool waitPending_ = false;       // under waitLock_
  bool cancelled_ = false;         // under waitLock_: CancelWait came, no mask set since
  std::atomic<bool> gone_{false};  // a wait or a read failed as only a gone device does
  std::atomic<DWORD> mask_{0};
  ::DCB before_{};  // the line settings the port had when it was opened
  bool saved_ = false;
};

// Starts the wait unless Close has begun; true when it completed at once or is under way.
bool Win32SerialDevice::StartWait(DWORD& error) {
  std::lock_guard<std::mutex> lock(waitLock_);
  if (cancelled_ || mask_.load() == 0 || !wait_) {
    error = ERROR_OPERATION_ABORTED;
    return false;
  }
  wait_->events = 0;
  if (::WaitCommEvent(comm_, &wait_->events, &wait_->ov)) return true;
  error = ::GetLastError();
  waitPending_ = error == ERROR_IO_PENDING;
  return waitPending_;
}

// Waits for the pending wait to complete, or for Close: then the wait is cancelled and
// given a bounded time to complete, after which it is left to its driver.
bool Win32SerialDevice::FinishWait(DWORD& error) {
  const ::HANDLE both[] = {wait_->ov.hEvent, maskCleared_};
  ::DWORD unused = 0;
  if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 &&
      ::WaitForSingleObject(wait_->ov.hEvent, 0) != WAIT_OBJECT_0) {
    {
      std::lock_guard<std::mutex> lock(waitLock_);
      ::CancelIoEx(comm_, &wait_->ov);
    }
    if (::WaitForSingleObject(wait_->ov.hEvent, kCancelledWaitMs) != WAIT_OBJECT_0) {
      std::lock_guard<std::mutex> lock(waitLock_);
      waitPending_ = false;
      static_cast<void>(wait_.release());  // the driver may still write into it: kept for good
      error = ERROR_OPERATION_ABORTED;
      return false;
    }
  }
  const bool ok = ::GetOverlappedResult(comm_, &wait_->ov, &unused, FALSE) != 0;
  error = ok ? 0 : ::GetLastError();
  std::lock_guard<std::mutex> lock(waitLock_);
  waitPending_ = false;
  return ok;
}

bool Win32SerialDevice::WaitCommEvent(DWORD& mask) {
  mask = 0;
  const DWORD wanted = mask_.load();
  if (wanted == 0) return true;
  DWORD error = 0;
  bool ok = StartWait(error);
  if (ok && error == ERROR_IO_PENDING) ok = FinishWait(error);
  if (!ok) return WaitFailed(wanted, error, mask);
  mask = wait_->events & wanted;  // empty when SetCommMask(0) ended the wait
  return true;
}

// A device that has gone fails the wait: one whose wait ended with an error only a gone
// device gives, or that cannot even tell its state. A device that can had a line error, or
// its driver does not wait at all (Wine's on a pty). The error is cleared and, after a short
// hold that Close ends, what is waiting is reported: such a driver is polled rather than
// spun on, and no arrival goes unreported.
bool Win32SerialDevice::WaitFailed(DWORD wanted, DWORD error, DWORD& mask) {
  if (mask_.load() == 0) return true;  // Close changed the mask as the wait began
  if (win32::GoneDeviceError(error)) {
    gone_ = true;
    return false;
  }
  ::COMSTAT status{};
  if (!ClearError(&status)) return false;
  if (status.cbInQue == 0) {
    ::WaitForSingleObject(maskCleared_, kFailedWaitPollMs);
    if (mask_.load() == 0) return true;
    if (!ClearError(&status)) return false;
  }
  if (status.cbInQue > 0) mask = wanted & EV_RXCHAR;
  return true;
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
  const ::DWORD error = ::GetLastError();
  if (error == ERROR_IO_PENDING) {
    if (Complete(readOv_, count)) return true;
    if (win32::GoneDeviceError(::GetLastError())) gone_ = true;
    return false;
  }
  if (win32::GoneDeviceError(error)) gone_ = true;
  ClearError(nullptr);
  return false;
}

// The driver applies the write time-outs: one that runs out completes the write short, with
// a status that counts as success, so the count decides.
bool Win32SerialDevice::WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                                  const KeepWaiting& keepWaiting) {
  written = 0;
  if (size == 0) return true;
  ::DWORD sent = 0;
  if (::WriteFile(comm_, buffer, size, &sent, &writeOv_)) {
    written = sent;
    return written == size;
  }
  if (::GetLastError() != ERROR_IO_PENDING) {
    ClearError(nullptr);
    return false;
  }
  return AwaitWrite(written, keepWaiting) && written == size;
}

// Waits for the pending write in slices, asking keepWaiting between them; an abandoned write
// is cancelled, and counts what went out before.
bool Win32SerialDevice::AwaitWrite(DWORD& written, const KeepWaiting& keepWaiting) {
  for (;;) {
    const ::DWORD waited = ::WaitForSingleObject(writeOv_.hEvent, kWriteSliceMs);
    if (waited == WAIT_OBJECT_0) return Complete(writeOv_, written);
    if (waited != WAIT_TIMEOUT || (keepWaiting && !keepWaiting())) break;
  }
  ::CancelIoEx(comm_, &writeOv_);
  Complete(writeOv_, written);  // the write has ended once this returns
  return false;
}

::HANDLE NewEvent() {
  return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, not signalled
}

class Win32SerialDriver final : public SerialDriver {
 public:
  Result<std::unique_ptr<SerialDevice>> Open(const std::string& name) override {
    return OpenExclusive(DevicePathForName(name));
  }

 private:
  static Error Refused(::DWORD error) {
    const int code = static_cast<int>(error);
    return Error(Failure::kOpen, code, DeviceOpenErrorText(code));
  }

  static Result<std::unique_ptr<SerialDevice>> OpenExclusive(const std::string& path) {
    // Share mode 0: the system refuses the device while another program has it open.
    ::HANDLE comm =
        ::CreateFileW(win32::Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (comm == INVALID_HANDLE_VALUE) return Refused(::GetLastError());
    if (::GetFileType(comm) != FILE_TYPE_CHAR) {  // a file or a pipe, not a device
      ::CloseHandle(comm);
      return Refused(ERROR_INVALID_FUNCTION);  // what the comm functions would say of it
    }
    DeviceEvents events = {NewEvent(), NewEvent(), NewEvent(), NewEvent()};
    if (std::all_of(events.begin(), events.end(), [](::HANDLE e) { return e != nullptr; })) {
      return std::unique_ptr<SerialDevice>(std::make_unique<Win32SerialDevice>(comm, events));
    }
    const ::DWORD error = ::GetLastError();
    for (::HANDLE event : events) {
      if (event) ::CloseHandle(event);
    }
    ::CloseHandle(comm);
    return Refused(error);
  }
};

// COM in any case with digits alone after it, as the system names its ports.
bool IsComName(const std::string& name) {
  const ComName c = ReadComName(name);
  return c.com && c.whole;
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

bool NamesDevice(const std::string& portText) {
  return portText.size() > 4 && portText.compare(0, 4, "\\\\.\\") == 0;
}

int ComPortNumber(const std::string& name) {
  const ComName c = ReadComName(name);
  if (!c.com || !c.whole || c.number.digits > 5) return 0;  // no port number has more digits
  const std::uint64_t n = c.number.magnitude;
  return n >= 1 && n <= 0xFFFF ? static_cast<int>(n) : 0;
}

}  // namespace vorn::platform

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
static_assert(sizeof(::DCB) == kDcbLength, "the record the port's DCBlength names");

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

namespace vorn::platform {
namespace {

std::wstring RegistryText(::HKEY key, const wchar_t* value) {
  wchar_t text[256] = {};
  ::DWORD bytes = sizeof text - sizeof text[0];
  ::DWORD type = 0;
  if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<::BYTE*>(text), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return L"";
  }
  const std::wstring_view read(text, bytes / sizeof text[0]);
  return std::wstring(read.substr(0, read.find(L'\0')));
}

std::string DeviceText(::HDEVINFO set, ::SP_DEVINFO_DATA& info, ::DWORD property) {
  wchar_t text[512] = {};
  ::DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(
          set, &info, property, &type, reinterpret_cast<::BYTE*>(text), sizeof text - 2, nullptr)) {
    return "";
  }
  return win32::Utf8(text);  // a multi-string's first text for the hardware ids
}

// The four hex digits after key (VID_ or PID_) in a hardware id such as
// USB\VID_0403&PID_6001&REV_0600.
std::string IdAfter(const std::string& hardwareId, const char* key) {
  const std::size_t at = hardwareId.find(key);
  return at == std::string::npos || at + 8 > hardwareId.size() ? "" : hardwareId.substr(at + 4, 4);
}

// A USB device's instance id ends in its serial number (USB\VID_0403&PID_6001\A1B2C3); one
// that has none gets a made-up id with an & in it.
std::string SerialOf(::HDEVINFO set, ::SP_DEVINFO_DATA& info) {
  wchar_t id[512] = {};
  if (!::SetupDiGetDeviceInstanceIdW(set, &info, id, 512, nullptr)) return "";
  const std::string text = win32::Utf8(id);
  if (text.rfind("USB\\", 0) != 0) return "";
  const std::string last = text.substr(text.find_last_of('\\') + 1);
  return last.find('&') == std::string::npos ? last : "";
}

// What SetupAPI tells of the present ports, by port name.
void AddDeviceFacts(std::vector<SystemSerialPort>& ports) {
  ::HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  ::SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (::DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &info); ++index) {
    ::HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::string name = win32::Utf8(RegistryText(key, L"PortName"));
    ::RegCloseKey(key);
    for (SystemSerialPort& port : ports) {
      if (name.empty() || ::_stricmp(port.name.c_str(), name.c_str()) != 0) continue;
      port.friendlyName = DeviceText(set, info, SPDRP_FRIENDLYNAME);
      port.manufacturer = DeviceText(set, info, SPDRP_MFG);
      const std::string hardwareId = DeviceText(set, info, SPDRP_HARDWAREID);
      port.vendorId = IdAfter(hardwareId, "VID_");
      port.productId = IdAfter(hardwareId, "PID_");
      port.serialNumber = SerialOf(set, info);
    }
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

// The n of COMn; names of another form sort after every COMn, by text.
std::uint64_t PortNumber(const std::string& name) {
  const ComName c = ReadComName(name);
  return c.com && c.whole ? c.number.magnitude : ~std::uint64_t{0};
}

}  // namespace

std::vector<SystemSerialPort> ListSystemSerialPorts() {
  std::vector<SystemSerialPort> ports;
  ::HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;  // no serial driver has a port present
  }
  for (::DWORD index = 0;; ++index) {
    wchar_t device[256];
    wchar_t name[256] = {};
    ::DWORD deviceLength = 256;
    ::DWORD nameBytes = sizeof name - sizeof name[0];
    ::DWORD type = 0;
    const ::LONG result = ::RegEnumValueW(key, index, device, &deviceLength, nullptr, &type,
                                          reinterpret_cast<::BYTE*>(name), &nameBytes);
    if (result == ERROR_MORE_DATA) continue;  // no port name is that long
    if (result != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    const std::wstring_view value(name, nameBytes / sizeof name[0]);  // need not end with a 0
    SystemSerialPort port;
    port.name = win32::Utf8(value.substr(0, value.find(L'\0')));
    port.device = win32::Utf8(std::wstring_view(device, deviceLength));
    ports.push_back(port);
  }
  ::RegCloseKey(key);
  AddDeviceFacts(ports);
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(PortNumber(a.name), a.name) <
           std::make_tuple(PortNumber(b.name), b.name);
  });
  return ports;
}

}  // namespace vorn::platform
