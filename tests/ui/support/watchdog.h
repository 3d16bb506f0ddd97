#pragma once
// Ends the process when the user-interface thread stays stuck, instead of hanging the run.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vorn::uitest {

class Watchdog {
 public:
  // Says what is stuck on stderr when limit passes before this is destroyed.
  Watchdog(std::chrono::seconds limit, std::string stuck);
  ~Watchdog();

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace vorn::uitest
