#pragma once
// This machine's serial devices, for vorn-serve --list: on Linux as the kernel lists them in
// sysfs, with the stable names udev gives them under /dev/serial/by-id; on Windows the ports
// the system lists, with the device of the driver behind each.

#include <string>
#include <vector>

namespace vorn::tools {

struct SerialDeviceEntry {
  std::string path;               // what --device takes, for example /dev/ttyUSB0 or COM3
  std::string driver;             // for example ftdi_sio or \Device\VCP0; empty when unknown
  std::vector<std::string> byId;  // the by-id links that lead to it (Linux)
};

// Sorted by name (on Windows by port number).
std::vector<SerialDeviceEntry> ListSerialDevices();

// One line per device: path, driver, by-id names.
std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices);

}  // namespace vorn::tools
