// The wake spin of the Qt host's user-interface thread.
#include "app/qt/wake_spin.h"

#include <algorithm>

namespace vorn::app {
namespace {

const bool kSpinWorthwhile = std::thread::hardware_concurrency() > 1;

}  // namespace

void SpinForecast::NotePost(TimePoint at) {
  gap_ = posted_ ? at - last_ : Duration::max();
  last_ = at;
  posted_ = true;
}

SpinForecast::TimePoint SpinForecast::SpinEnd(TimePoint now) const {
  if (!posted_ || gap_ > kLongestGap) return now;
  const Duration reach = std::clamp<Duration>(2 * gap_, kShortestReach, kLongestGap);
  // Past that, the flow has stopped or slowed down.
  return std::max(now, last_ + reach);
}

void WakeSpin::NotePosted() {
  // Until a thread spins on it there is nothing to foretell, and nothing to lock.
  const std::thread::id owner = owner_.load(std::memory_order_relaxed);
  if (owner == std::thread::id() || owner == std::this_thread::get_id()) return;
  {
    std::lock_guard guard(lock_);
    forecast_.NotePost(clock_());
  }
  posts_.fetch_add(1, std::memory_order_release);
}

bool WakeSpin::WouldSpin() {
  const SpinForecast::TimePoint now = clock_();
  std::lock_guard guard(lock_);
  return forecast_.SpinEnd(now) != now;
}

bool WakeSpin::SpinForNextPost() {
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (!kSpinWorthwhile) return false;
  const std::uint64_t seen = posts_.load(std::memory_order_acquire);
  const SpinForecast::TimePoint now = clock_();
  SpinForecast::TimePoint end;
  {
    std::lock_guard guard(lock_);
    end = forecast_.SpinEnd(now);
  }
  if (end == now) return false;
  while (posts_.load(std::memory_order_acquire) == seen && clock_() < end) {
    std::this_thread::yield();  // lets the watcher run should it share this CPU
  }
  return posts_.load(std::memory_order_acquire) != seen;
}

WakeSpin& ProcessWakeSpin() {
  static WakeSpin spin;
  return spin;
}

}  // namespace vorn::app
