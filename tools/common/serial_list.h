#pragma once
// The serial devices of this machine as the device database describes them: the stable
// names udev gives them, their driver and, for USB adapters, what the adapter says it is.
// On Windows: the ports the system lists, each with the device of the driver behind it.

#include <optional>
#include <string>
#include <vector>

#include "common/device_database.h"

namespace vorn::tools {

struct SerialDeviceEntry {
  std::string path;                 // for example /dev/ttyUSB0, or COM3 on Windows
  std::vector<std::string> byId;    // its links under /dev/serial/by-id
  std::vector<std::string> byPath;  // its links under /dev/serial/by-path
  std::string driver;               // for example ftdi_sio, or \Device\VCP0 on Windows
  std::string vendorId;             // the USB ids, four hex digits; empty off USB
  std::string productId;
  std::string manufacturer;  // the USB device's own strings; empty when it has none
  std::string product;
  std::string serialNumber;
  std::optional<int> latencyTimerMs;  // FTDI adapters only
};

// Every tty with a device behind it, sorted by path, without the legacy 8250 ports that
// have no UART.
std::vector<SerialDeviceEntry> SerialDevicesIn(DeviceDatabase& database);
// This machine's (one implementation per platform; on Windows sorted by port number).
std::vector<SerialDeviceEntry> ListSerialDevices();

// For people: a line with the path and the driver, then one line for each fact known.
std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices);
// The same as a JSON array of objects, one per device; unknown facts are null.
std::string FormatSerialDevicesJson(const std::vector<SerialDeviceEntry>& devices);

}  // namespace vorn::tools
