#include "common/serial_list.h"
#include "platform/serial_port_list.h"

namespace vorn::tools {

std::vector<SerialDeviceEntry> ListSerialDevices() {
  std::vector<SerialDeviceEntry> devices;
  for (const auto& port : platform::ListSystemSerialPorts()) {
    SerialDeviceEntry entry;
    entry.path = port.name;
    entry.driver = port.device;
    devices.push_back(entry);
  }
  return devices;
}

}  // namespace vorn::tools
