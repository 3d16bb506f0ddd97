// Posted window messages and the tests' message loop.
#include "runtime/window_message.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "runtime/ui_thread.h"

namespace vorn::platform {

namespace {

// Carries messages posted from any thread to handlers that run on the thread driving a
// MessageLoop. PostMessage finds the sink by its handle, LoopWindow::Post wraps the message in a
// task, and RunUntil or RunPending runs that task later. The loop also names its creating thread
// the user-interface thread, and its wake queues ServeUiCalls as one more task.
struct Registry {
  std::shared_mutex lock;  // posts share it: many ports' watchers post at once
  std::unordered_map<HWND, MessageSink*> windows;
  HWND next = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

HWND RegisterWindow(MessageSink& sink) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // Handles are never reused, so a stale copy can never reach a newer window.
  HWND handle = r.next++;
  r.windows.emplace(handle, &sink);
  return handle;
}

void UnregisterWindow(HWND window) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.windows.erase(window);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == kNoWindow) return false;
  Registry& r = registry();
  std::shared_lock guard(r.lock);
  auto it = r.windows.find(window);
  if (it == r.windows.end()) return false;
  // The shared lock is held through Post, so UnregisterWindow cannot return while a Post is under
  // way.
  it->second->Post(message, wParam, lParam);
  return true;
}

MessageLoop::MessageLoop() {
  SetUiThread([this] { PostTask(ServeUiCalls); });
}

MessageLoop::~MessageLoop() {
  ClearUiThread();
}

void MessageLoop::PostTask(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

// Expects guard locked and returns it locked; the task runs unlocked so that it may post further
// tasks.
bool MessageLoop::RunOne(std::unique_lock<std::mutex>& guard) {
  if (tasks_.empty()) return false;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  guard.unlock();
  task();
  guard.lock();
  return true;
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock guard(lock_);
  for (;;) {
    guard.unlock();
    bool finished = done();
    guard.lock();
    if (finished) return true;
    // The limit counts only while the queue is empty: a queued task still runs after the deadline.
    if (tasks_.empty() && !ready_.wait_until(guard, deadline, [this] { return !tasks_.empty(); })) {
      return false;
    }
    RunOne(guard);
  }
}

void MessageLoop::RunPending() {
  std::unique_lock guard(lock_);
  // Counted up front: with 3 tasks queued, one of which posts another, 3 run and the new one
  // stays.
  std::size_t queued = tasks_.size();
  while (queued-- > 0 && RunOne(guard)) {
  }
}

LoopWindow::LoopWindow(MessageLoop& loop, Handler handler)
    : loop_(loop), handler_(std::move(handler)), handle_(RegisterWindow(*this)) {}

LoopWindow::~LoopWindow() {
  // Unregistering comes first, so no further message arrives through the handle while the window
  // is torn down.
  UnregisterWindow(handle_);
  *alive_ = false;  // read only by the loop's thread, in the tasks below
}

void LoopWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  // The task checks this before touching the window, which may be gone by then.
  std::weak_ptr<bool> alive = alive_;
  loop_.PostTask([this, alive, message, wParam, lParam] {
    auto live = alive.lock();
    if (live && *live) handler_(message, wParam, lParam);
  });
}

}  // namespace vorn::platform
