#include "common/serial_list.h"
#include "platform/serial_port_list.h"

namespace vorn::tools {

std::vector<SerialDeviceEntry> ListSerialDevices() {
  std::vector<SerialDeviceEntry> devices;
  for (const auto& port : platform::ListSystemSerialPorts()) {
    devices.push_back({port.name, port.device, {}});
  }
  return devices;
}

}  // namespace vorn::tools
