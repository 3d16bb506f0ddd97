// Windows names its ports COMn and keeps no links to them.

#include "common/serial_list.h"
#include "os/serial_device.h"

namespace vorn::tools {

std::optional<std::string> ByIdName(const std::string&, const std::string&) {
  return std::nullopt;
}

std::vector<SerialDeviceEntry> ListSerialDevices() {
  std::vector<SerialDeviceEntry> devices;
  for (const auto& port : platform::ListSystemSerialPorts()) {
    SerialDeviceEntry entry;
    entry.path = port.name;
    entry.driver = port.device;
    // What the system calls the device, as a USB adapter's own strings are shown on Linux.
    entry.manufacturer = port.manufacturer;
    entry.product = port.friendlyName;
    entry.vendorId = port.vendorId;
    entry.productId = port.productId;
    entry.serialNumber = port.serialNumber;
    devices.push_back(entry);
  }
  return devices;
}

}  // namespace vorn::tools
