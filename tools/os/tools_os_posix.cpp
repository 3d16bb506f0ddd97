// Device events from udev's monitor: the events udev sends once its rules have run, so a
// by-id or by-path link exists by the time an "add" is heard.
#include <libudev.h>
#include <poll.h>

#include <thread>

#include "common/device_events.h"

namespace vorn::tools {

namespace {

class UdevEvents final : public DeviceEvents {
 public:
  UdevEvents() {
    context_ = udev_new();
    if (context_) monitor_ = udev_monitor_new_from_netlink(context_, "udev");
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
      monitor_ = udev_monitor_unref(monitor_);
    }
  }
  ~UdevEvents() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }
  UdevEvents(const UdevEvents&) = delete;
  UdevEvents& operator=(const UdevEvents&) = delete;

  bool WaitForChange(std::chrono::milliseconds upTo) override {
    if (!monitor_) {
      std::this_thread::sleep_for(upTo);
      return false;
    }
    pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(upTo.count())) <= 0) return false;
    // The socket does not block: take the whole burst, so that it wakes the waiter once.
    bool heard = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      udev_device_unref(device);
      heard = true;
    }
    return heard;
  }

 private:
  udev* context_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceEvents> SystemDeviceEvents() {
  return std::make_unique<UdevEvents>();
}

}  // namespace vorn::tools
