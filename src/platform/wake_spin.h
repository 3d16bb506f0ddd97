#pragma once
// Keeping a user-interface thread awake between the requests of a fast exchange.
//
// Every request crosses from the watcher to the user-interface thread. When that thread has
// gone to sleep and its CPU has gone idle, waking it costs tens of microseconds: on a fast
// line more than answering the request itself. So while messages are flowing, a thread about
// to block first waits a short while awake for the next one. An idle line posts nothing, so
// it costs nothing; a slow line posts too rarely to count as flowing.
//
// One WakeSpin per thread that handles posted messages: a thread serving one port must not
// take another port's traffic for its own.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vorn::platform {

class WakeSpin {
 public:
  // Called for every message posted to the thread.
  void NotePosted();
  // Called by the thread's loop about to block: returns when a message has been posted, at
  // once when none was posted lately, and otherwise after a bounded spin. True when a
  // message was posted.
  bool SpinForNextPost();

 private:
  std::atomic<std::uint64_t> posts_{0};
  std::atomic<std::chrono::steady_clock::rep> lastPost_{0};
};

// The application's user-interface thread's: every PostMessage notes it.
WakeSpin& ProcessWakeSpin();

}  // namespace vorn::platform
