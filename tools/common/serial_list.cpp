#include "common/serial_list.h"

namespace vorn::tools {

std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices) {
  std::string text;
  for (const auto& device : devices) {
    text += device.path;
    if (!device.driver.empty()) text += "  " + device.driver;
    for (const auto& name : device.byId) text += "  " + name;
    text += '\n';
  }
  return text;
}

}  // namespace vorn::tools
