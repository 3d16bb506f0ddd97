// Windows tells of new ports only through a window's device notifications; vorn-serve has no
// window, so waiting for a port is the slow check alone.
#include <thread>

#include "common/device_events.h"

namespace vorn::tools {

namespace {

class NoEvents final : public DeviceEvents {
 public:
  bool WaitForChange(std::chrono::milliseconds upTo) override {
    std::this_thread::sleep_for(upTo);
    return false;
  }
};

}  // namespace

std::unique_ptr<DeviceEvents> SystemDeviceEvents() {
  return std::make_unique<NoEvents>();
}

}  // namespace vorn::tools
