#pragma once
// Word from the platform that serial devices came or went, so that a program waiting for
// one looks again at once instead of at its next slow check. On Linux udev's monitor (the
// tty events, sent once udev has made the device's links); on Windows none, the slow check
// alone. Tests hand in events of their own.

#include <chrono>
#include <memory>

namespace vorn::tools {

class DeviceEvents {
 public:
  virtual ~DeviceEvents() = default;
  // Returns true once a device may have come or gone, false after upTo without a word (or
  // when a signal cut the wait short). Every event that arrived since the last call counts:
  // none is lost between two waits, and a burst of them gives one true.
  virtual bool WaitForChange(std::chrono::milliseconds upTo) = 0;
};

// This machine's; one per waiter, as each holds its own connection. When the platform
// gives no word (no udev daemon, Windows), it only sleeps.
std::unique_ptr<DeviceEvents> SystemDeviceEvents();

}  // namespace vorn::tools
