#pragma once
// The serial driver's operations, one interface with an implementation per platform (POSIX,
// Win32) and a scripted fake in the tests. The port's own algorithms call only these.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/result.h"

namespace vorn::platform {

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;

inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD PURGE_TXABORT = 0x01, PURGE_RXABORT = 0x02, PURGE_TXCLEAR = 0x04,
                       PURGE_RXCLEAR = 0x08;
inline constexpr DWORD PURGE_ALL = 0x0F;  // abort and clear both directions
inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;

inline constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1;

// The size of the system's DCB record in bytes, which its DCBlength names; the Win32 driver
// checks the system's record against it.
inline constexpr DWORD kDcbLength = 28;

// Line settings, with the field names of the record the port fills. Fields the port does not
// set keep what the device reported.
struct DCB {
  DWORD DCBlength = 0;
  DWORD BaudRate = 0;
  DWORD fBinary = 1;
  DWORD fParity = 0;  // check parity of received bytes
  DWORD fOutxCtsFlow = 0;
  DWORD fOutxDsrFlow = 0;
  DWORD fDtrControl = DTR_CONTROL_ENABLE;
  DWORD fDsrSensitivity = 0;
  DWORD fTXContinueOnXoff = 0;
  DWORD fOutX = 0;
  DWORD fInX = 0;
  DWORD fErrorChar = 0;
  DWORD fNull = 0;
  DWORD fRtsControl = RTS_CONTROL_DISABLE;
  DWORD fAbortOnError = 0;
  WORD XonLim = 0;
  WORD XoffLim = 0;
  BYTE ByteSize = 8;
  BYTE Parity = NOPARITY;
  BYTE StopBits = ONESTOPBIT;
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;

  bool operator==(const DCB&) const = default;
};

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;

  bool operator==(const COMMTIMEOUTS&) const = default;
};

// Asked between the slices of a long wait whether to go on waiting; false abandons the wait.
using KeepWaiting = std::function<bool()>;

// One open device, used by two threads at once: the watcher waits and reads; the thread that
// owns the port changes the event mask, and the thread that answers requests writes (the
// application's user-interface thread does both; in vorn-serve the watcher answers).
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Which events a wait reports; a mask of 0 ends a wait in progress at once.
  virtual bool SetCommMask(DWORD mask) = 0;
  virtual bool SetupComm(DWORD inQueue, DWORD outQueue) = 0;
  virtual bool PurgeComm(DWORD flags) = 0;
  virtual bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) = 0;
  virtual bool GetCommState(DCB& dcb) = 0;
  // False when the device cannot take one of the settings.
  virtual bool SetCommState(const DCB& dcb) = 0;

  // Blocks until an event of the mask happens (mask gets it), the mask is changed (mask 0),
  // or the wait fails (false, mask 0: the device hung up or broke). A wait started while
  // the mask is 0 ends at once; an arrival between two waits is reported by the next one.
  virtual bool WaitCommEvent(DWORD& mask) = 0;
  // Ends a wait in progress, and every wait started after it, also on a driver that does not
  // end a wait when the mask changes: Close calls it after SetCommMask(0). Returns at once.
  virtual void CancelWait() {}

  // Bytes waiting in the driver's input buffer; 0 also when that cannot be told.
  virtual DWORD BytesWaiting() = 0;
  // Reads what is waiting, up to size, without waiting for more. False on failure.
  virtual bool ReadFile(BYTE* buffer, DWORD size, DWORD& read) = 0;
  // True when ReadFile returns at once also when nothing is waiting, and a read that got
  // less than asked took all there was: a reader then need not ask BytesWaiting first, nor
  // read again after a short read. Each of those is a system call per request.
  virtual bool ReadsTakeAllWaiting() const { return false; }
  // Writes under the write time-outs; written is the part that went out. False when the
  // write failed, timed out or was abandoned. While it waits for the line it asks
  // keepWaiting (when set) every few tens of milliseconds, and at once after a signal.
  virtual bool WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                         const KeepWaiting& keepWaiting) = 0;
  // Bytes the driver has taken and not yet sent; 0 also when that cannot be told.
  virtual DWORD OutputWaiting() { return 0; }

  // True once the other end of the line has gone (a pty's far side closed, a device
  // unplugged). Asks without waiting; a device that cannot tell says false.
  virtual bool HungUp() { return false; }

  // The driver's low-latency mode (FTDI adapters: a 1 ms latency timer instead of 16 ms).
  // False when the driver has no such mode or refuses; a device without one says false.
  virtual bool GetLowLatency(bool& on) {
    on = false;
    return false;
  }
  virtual bool SetLowLatency(bool) { return false; }
};

// Opens devices by name for exclusive use.
class SerialDriver {
 public:
  virtual ~SerialDriver() = default;
  // Fails with Failure::kOpen when the device is missing, is not a serial device or is in
  // use: the system's error number, and DeviceOpenErrorText's reason (naming the program
  // that holds it, where its lock file tells). Closing the device (destroying it) gives
  // back the line settings it had before it was opened, as terminal programs do.
  virtual Result<std::unique_ptr<SerialDevice>> Open(const std::string& name) = 0;
};

// The driver of this platform.
SerialDriver& SystemSerialDriver();

// The path a port name opens. On POSIX, COMn (any n) maps to ./COMn when it exists, else to
// /dev/ttyS(n-1); on Windows, COMn maps to \\.\COMn. Any other name is taken as a path.
std::string DevicePathForName(const std::string& name);

// n for a COMn name that this platform maps to a port of its own (any n from 1 to 65535),
// else 0.
int ComPortNumber(const std::string& name);

// True when a port text names a device outright rather than by its number: on POSIX an
// absolute path (/dev/ttyUSB0, a /dev/serial/by-id/ link), on Windows a name in the device
// namespace (\\.\COM12). Such a text is opened as it stands.
bool NamesDevice(const std::string& portText);

// The serial ports present on this machine, for the Port Setting dialog's list and for
// vorn-serve --list. On Windows: the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which
// every serial driver fills in while its port is present, with what SetupAPI tells of the
// device behind each. On Linux: the kernel's ttys with a device behind them (as vorn-serve's
// list shows them), named by their /dev/serial/by-id link where they have one.
struct SystemSerialPort {
  std::string name;    // the port text that opens it: COM3, /dev/serial/by-id/usb-..., /dev/ttyS0
  std::string device;  // the driver's device (\Device\VCP0), or the /dev path on Linux
  std::string friendlyName;  // what the system calls it (USB Serial Port (COM3)); may be empty
  std::string manufacturer;
  std::string vendorId;  // USB ids, four hex digits; empty off USB
  std::string productId;
  std::string serialNumber;
};

// On Windows sorted by number, so COM2 comes before COM10; on Linux by name. Empty when the
// system lists none.
std::vector<SystemSerialPort> ListSystemSerialPorts();

}  // namespace vorn::platform
