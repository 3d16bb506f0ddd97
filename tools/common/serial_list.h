#pragma once
// The serial devices of this machine, as the kernel lists them in sysfs, with the stable
// names udev gives them under /dev/serial/by-id.

#include <string>
#include <vector>

namespace vorn::tools {

struct SerialDeviceEntry {
  std::string path;               // for example /dev/ttyUSB0
  std::string driver;             // for example ftdi_sio; empty when sysfs names none
  std::vector<std::string> byId;  // the by-id links that lead to it
};

// Every tty with a device behind it, sorted by name, without the legacy 8250 ports that
// have no UART. The roots are parameters so that a test can hand in a tree of its own.
std::vector<SerialDeviceEntry> ListSerialDevices(const std::string& sysClassTty = "/sys/class/tty",
                                                 const std::string& devDir = "/dev",
                                                 const std::string& byIdDir = "/dev/serial/by-id");

// One line per device: path, driver, by-id names.
std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices);

}  // namespace vorn::tools
