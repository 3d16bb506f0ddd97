#include "platform/message_loop.h"

#include <optional>

#include "platform/ui_thread.h"

namespace vorn::platform {
namespace {

// The loop whose tasks the current thread runs, if any: its own posts then need no wake-up,
// and it never claims that loop a second time.
thread_local const MessageLoop* t_running = nullptr;

class Running {
 public:
  explicit Running(const MessageLoop* loop) : previous_(t_running) { t_running = loop; }
  ~Running() { t_running = previous_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  const MessageLoop* previous_;
};

}  // namespace

MessageLoop::MessageLoop(UiThreadClaim claim) : uiClaimed_(claim == UiThreadClaim::kClaim) {
  if (uiClaimed_) SetUiThread([this] { PostTask(ServeUiCalls); });
}

MessageLoop::~MessageLoop() {
  if (uiClaimed_) ClearUiThread();
}

void MessageLoop::PostTask(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  // Whoever runs the loop's tasks runs this one before it lets go.
  if (t_running != this) ready_.notify_one();
}

bool MessageLoop::RunOne(std::unique_lock<std::mutex>& guard) {
  if (tasks_.empty()) return false;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  guard.unlock();
  task();
  guard.lock();
  return true;
}

bool MessageLoop::WaitIdle(std::unique_lock<std::mutex>& guard, const std::function<bool()>& done,
                           std::chrono::steady_clock::time_point deadline) {
  idle_ = true;
  done_ = &done;
  recheck_ = false;
  bool woken = ready_.wait_until(guard, deadline, [this] { return !tasks_.empty() || recheck_; });
  idle_ = false;  // from now on no poster claims the loop
  // A claimer still handling finishes first. A wait on the condition, not on a lock: a
  // signal meant for this thread is handled meanwhile.
  awaitingClaimer_ = true;
  ready_.wait(guard, [this] { return !claimer_; });
  awaitingClaimer_ = false;
  done_ = nullptr;
  return woken || !tasks_.empty() || recheck_;
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Running running(this);
  std::unique_lock guard(lock_);
  for (;;) {
    guard.unlock();
    bool finished = done();
    guard.lock();
    if (finished) return true;
    // Posters that handle in the loop's place make a spin pointless.
    if (tasks_.empty() && delivery_ == Delivery::kQueued) {
      guard.unlock();
      spin_.SpinForNextPost();
      guard.lock();
    }
    if (tasks_.empty()) {
      if (!WaitIdle(guard, done, deadline)) return false;
      continue;  // a claimer may have handled messages meanwhile
    }
    RunOne(guard);
  }
}

void MessageLoop::RunPending() {
  Running running(this);
  std::unique_lock guard(lock_);
  std::size_t queued = tasks_.size();
  while (queued-- > 0 && RunOne(guard)) {
  }
}

bool MessageLoop::ClaimIdle() {
  if (delivery_ != Delivery::kAtOnceWhenIdle || t_running == this) return false;
  std::lock_guard guard(lock_);
  // Queued messages come first; a loop's thread not waiting may be about to run them.
  if (!idle_ || claimer_ || !tasks_.empty()) return false;
  claimer_ = true;
  return true;
}

void MessageLoop::HandleClaimed(const std::function<void()>& handle) {
  Running running(this);
  // A box asked for here cannot wait for the loop's thread, which waits for the claim.
  std::optional<UiStandIn> standIn;
  if (uiClaimed_) standIn.emplace();
  handle();
  std::unique_lock guard(lock_);
  while (RunOne(guard)) {  // what the handler posted, and what came meanwhile
  }
  // The loop's thread cannot leave RunUntil, and so done(), before the claim ends.
  bool finished = false;
  if (done_) {
    guard.unlock();
    finished = (*done_)();
    guard.lock();
  }
  if (finished) recheck_ = true;
  claimer_ = false;
  const bool wake = finished || awaitingClaimer_ || !tasks_.empty();
  guard.unlock();
  if (wake) ready_.notify_one();
}

LoopWindow::LoopWindow(MessageLoop& loop, Handler handler)
    : loop_(loop), handler_(std::move(handler)), handle_(RegisterWindow(*this)) {}

LoopWindow::~LoopWindow() {
  UnregisterWindow(handle_);
  *alive_ = false;  // read only by whoever runs the loop's tasks, in the tasks below
}

void LoopWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  std::weak_ptr<bool> alive = alive_;
  loop_.PostTask([this, alive, message, wParam, lParam] {
    auto live = alive.lock();
    if (live && *live) handler_(message, wParam, lParam);
  });
  loop_.Spin().NotePosted();
}

void LoopWindow::HandleClaimed(UINT message, WPARAM wParam, LPARAM lParam) {
  // Alive: it goes away only on the loop's thread, which waits for the claim to end.
  loop_.HandleClaimed([&] { handler_(message, wParam, lParam); });
}

}  // namespace vorn::platform
