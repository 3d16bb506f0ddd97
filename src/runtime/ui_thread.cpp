// The user-interface thread: work handed to it, and the windows served while it waits.
#include "runtime/ui_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vorn::platform {

namespace {

// Lets other threads run a function on one chosen thread and sleep until it has run. The caller
// queues a pointer to a Call on its own stack and wakes the chosen thread, which takes it out in
// ServeUiCalls, runs it and marks it done. One mutex and one condition variable cover both the
// queue and the notification count, so WaitServingUi can sleep on either.
struct Call {
  const std::function<void()>* fn;
  bool done = false;
};

struct UiState {
  std::mutex lock;
  std::condition_variable changed;
  std::thread::id thread;
  bool set = false;
  std::function<void()> wake;
  std::deque<Call*> calls;
  unsigned long notifications = 0;
};

UiState& state() {
  static UiState s;
  return s;
}

}  // namespace

void SetUiThread(std::function<void()> wake) {
  UiState& s = state();
  std::lock_guard guard(s.lock);
  s.thread = std::this_thread::get_id();
  s.set = true;
  s.wake = std::move(wake);
}

void ClearUiThread() {
  UiState& s = state();
  std::lock_guard guard(s.lock);
  s.set = false;
  s.wake = nullptr;
}

bool OnUiThread() {
  UiState& s = state();
  std::lock_guard guard(s.lock);
  return s.set && s.thread == std::this_thread::get_id();
}

void CallOnUiThread(const std::function<void()>& fn) {
  UiState& s = state();
  std::unique_lock guard(s.lock);
  if (!s.set || s.thread == std::this_thread::get_id()) {
    guard.unlock();
    fn();
    return;
  }
  // The queue may point at this stack object and at fn, because this function returns only after
  // done is set.
  Call call{&fn};
  s.calls.push_back(&call);
  std::function<void()> wake = s.wake;
  s.changed.notify_all();
  // wake runs unlocked, since it may take locks of its own; MessageLoop's does.
  guard.unlock();
  if (wake) wake();
  guard.lock();
  s.changed.wait(guard, [&] { return call.done; });
}

void ServeUiCalls() {
  UiState& s = state();
  std::unique_lock guard(s.lock);
  while (!s.calls.empty()) {
    Call* call = s.calls.front();
    s.calls.pop_front();
    // The mutex is not recursive, and fn may itself call OnUiThread or CallOnUiThread.
    guard.unlock();
    (*call->fn)();
    guard.lock();
    call->done = true;
    s.changed.notify_all();
  }
}

void WaitServingUi(const std::function<bool()>& done) {
  UiState& s = state();
  for (;;) {
    unsigned long seen;
    {
      std::lock_guard guard(s.lock);
      seen = s.notifications;  // taken before done(), so a notification is never missed
    }
    if (done()) return;
    ServeUiCalls();
    std::unique_lock guard(s.lock);
    // If seen is 4 and a notification after done() makes the count 5, this returns at once.
    s.changed.wait(guard, [&] { return !s.calls.empty() || s.notifications != seen; });
  }
}

void NotifyUiWaiters() {
  UiState& s = state();
  std::lock_guard guard(s.lock);
  ++s.notifications;
  s.changed.notify_all();
}

namespace {

BusyWindowServer g_server;  // set and used on the user-interface thread only

}  // namespace

void SetBusyWindowServer(BusyWindowServer server) {
  g_server = std::move(server);
}

void ServeWindowsWhileBusy() {
  if (g_server) g_server();
}

}  // namespace vorn::platform
