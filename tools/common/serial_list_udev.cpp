#include "common/serial_list.h"

namespace vorn::tools {

std::vector<SerialDeviceEntry> ListSerialDevices() {
  return SerialDevicesIn(*SystemDeviceDatabase());
}

}  // namespace vorn::tools
