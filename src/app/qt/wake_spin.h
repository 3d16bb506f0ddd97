#pragma once
// Keeping a user-interface thread awake between the requests of a fast exchange.
//
// Every request crosses from the watcher to the user-interface thread. When that thread has
// gone to sleep and its CPU has gone idle, waking it costs tens of microseconds: on a fast
// line more than answering the request itself. So when the next message is due within the
// spin, a thread about to block first waits a short while awake for it. The next one is
// taken to be due as soon as the last two came apart: a slow line, whose requests come
// milliseconds apart, never spins, and neither does an idle one. Only messages from other
// threads count; those a thread posts to itself (progress after a reply) foretell nothing.
//
// Only the application's user-interface thread spins: vorn-serve answers on each port's
// watcher, which needs no waking.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vorn::app {

// The rule alone, free of threads and clocks.
class SpinForecast {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  // Messages further apart are not waited for awake. A pty answers in tens of microseconds,
  // a 64 KiB block crosses it in half a millisecond; a real line takes milliseconds.
  static constexpr Duration kLongestGap = std::chrono::milliseconds(1);
  // How long after the last message a spin goes on: twice the gap, so that a little
  // jitter is bridged and a stopped flow soon given up, but never less than this.
  static constexpr Duration kShortestReach = std::chrono::microseconds(250);

  // A message from another thread came at `at`.
  void NotePost(TimePoint at);
  // Until when a thread about to block at `now` spins for the next message; `now` itself
  // when that message is not due within a spin.
  TimePoint SpinEnd(TimePoint now) const;

 private:
  bool posted_ = false;
  TimePoint last_{};
  Duration gap_ = Duration::max();  // between the last two messages
};

class WakeSpin {
 public:
  using Clock = std::chrono::steady_clock::time_point (*)();
  explicit WakeSpin(Clock clock = &std::chrono::steady_clock::now) : clock_(clock) {}

  // Called for every message posted to the thread, from the posting thread.
  void NotePosted();
  // Called by the thread's loop about to block: returns when a message has been posted from
  // another thread, at once when none is due soon, and otherwise after a bounded spin. True
  // when a message was posted.
  bool SpinForNextPost();
  // Whether SpinForNextPost would spin now.
  bool WouldSpin();

 private:
  Clock clock_;
  std::atomic<std::uint64_t> posts_{0};
  std::atomic<std::thread::id> owner_{};  // the thread that spins; its own posts are ignored
  std::mutex lock_;
  SpinForecast forecast_;
};

// The application's user-interface thread's: every message posted to a window notes it.
WakeSpin& ProcessWakeSpin();

}  // namespace vorn::app
