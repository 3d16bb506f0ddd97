#pragma once
// The serial ports that Windows lists for its programs: the values of
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which every serial driver fills in while its port is
// present. Built on Windows only; on Linux the tools read the kernel's list in sysfs.

#include <string>
#include <vector>

namespace vorn::platform {

struct SystemSerialPort {
  std::string name;    // for example COM3
  std::string device;  // the driver's device, for example \Device\VCP0
};

// Sorted by number, so COM2 comes before COM10; empty when the system lists none.
std::vector<SystemSerialPort> ListSystemSerialPorts();

}  // namespace vorn::platform
