#pragma once
// The serial ports present on this machine, for the Port Setting dialog's list and for
// vorn-serve --list. On Windows: the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which
// every serial driver fills in while its port is present, with what SetupAPI tells of the
// device behind each. On Linux: the kernel's ttys with a device behind them (as vorn-serve's
// list shows them), named by their /dev/serial/by-id link where they have one.

#include <string>
#include <vector>

namespace vorn::platform {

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

#ifndef _WIN32
// The same from the given folders (sysfs' class/tty, /dev/serial/by-id and /dev), so that a
// test can make them.
std::vector<SystemSerialPort> ListSerialPortsIn(const std::string& sysClassTty,
                                                const std::string& byIdFolder,
                                                const std::string& devFolder);
#endif

}  // namespace vorn::platform
