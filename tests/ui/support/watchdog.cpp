// Ends the process when the user-interface thread stays stuck.
#include "support/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace vorn::uitest {

// The thread may read done_ at once, which works because done_ is declared, and so initialized,
// before thread_.
Watchdog::Watchdog(std::chrono::seconds limit, std::string stuck)
    : thread_([this, limit, stuck = std::move(stuck)] {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done_ && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done_) {
          std::fprintf(stderr, "%s\n", stuck.c_str());
          // Skips destructors and atexit handlers, which could wait on the stuck thread.
          std::_Exit(1);
        }
      }) {}

Watchdog::~Watchdog() {
  // Must precede the join, which then waits for about one 10 ms sleep at most.
  done_ = true;
  thread_.join();
}

}  // namespace vorn::uitest
