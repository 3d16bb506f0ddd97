/*
 * Waits in slices for a device event or a fixed deadline, asking stop between them.
 */
#include "common/device_wait.h"

#include <algorithm>

namespace vorn::tools {

bool DeviceWait::NextTry(const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto due = Clock::now() + timing_.check;
  for (;;) {
    if (stop && stop()) return false;
    // Rounded up: 0.4 ms cut to 0 would end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return true;
    if (events_.WaitForChange(std::min(left, timing_.slice))) return !(stop && stop());
  }
}

}  // namespace vorn::tools
