#pragma once
// Waiting for a device that is not there yet, or has gone and is to come back: between two
// tries at opening it, wait for a device event or, failing that, the slow check's interval,
// so a device is tried at once when the platform tells of it and within a second when it
// does not (a pty, a link made by hand, no udev daemon). Never a busy loop: each try is
// preceded by an event or by the interval. vorn-serve --wait uses it, and so can every port
// of a station that waits for its next board.

#include <chrono>
#include <functional>

#include "common/device_events.h"

namespace vorn::tools {

struct DeviceWaitTiming {
  std::chrono::milliseconds check{1000};  // the slow check: a try at least this often
  std::chrono::milliseconds slice{100};   // how often stop is asked meanwhile
};

class DeviceWait {
 public:
  explicit DeviceWait(DeviceEvents& events, DeviceWaitTiming timing = {})
      : events_(events), timing_(timing) {}

  // Returns true when the next try is due: a device event came, or the check's interval
  // passed since the call. False as soon as stop says so (asked every slice).
  bool NextTry(const std::function<bool()>& stop);

 private:
  DeviceEvents& events_;
  DeviceWaitTiming timing_;
};

}  // namespace vorn::tools
