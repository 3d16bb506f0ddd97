#include "platform/wake_spin.h"

#include <thread>

namespace vorn::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A pty answers a request in about 50 us; a real line at 256000 bit/s takes milliseconds.
constexpr auto kFlowing = std::chrono::milliseconds(1);
constexpr auto kSpin = std::chrono::microseconds(250);

const bool kSpinWorthwhile = std::thread::hardware_concurrency() > 1;

}  // namespace

void WakeSpin::NotePosted() {
  lastPost_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  posts_.fetch_add(1, std::memory_order_release);
}

bool WakeSpin::SpinForNextPost() {
  if (!kSpinWorthwhile) return false;
  const std::uint64_t seen = posts_.load(std::memory_order_acquire);
  const Clock::time_point now = Clock::now();
  const Clock::time_point last{Clock::duration(lastPost_.load(std::memory_order_relaxed))};
  if (now - last > kFlowing) return false;
  const Clock::time_point end = now + kSpin;
  while (posts_.load(std::memory_order_acquire) == seen && Clock::now() < end) {
    std::this_thread::yield();  // lets the watcher run should it share this CPU
  }
  return posts_.load(std::memory_order_acquire) != seen;
}

WakeSpin& ProcessWakeSpin() {
  static WakeSpin spin;
  return spin;
}

}  // namespace vorn::platform
