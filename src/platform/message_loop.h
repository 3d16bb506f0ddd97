#pragma once
// A plain, Qt-free message loop for the tools and the tests: windows whose posted messages
// are handled on the thread that runs the loop, and which serves calls other threads hand
// to it (a message box from the watcher).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/wake_spin.h"
#include "platform/window_message.h"

namespace vorn::platform {

// Whether a loop makes its thread the user-interface thread, the one that shows boxes asked
// for from other threads. A process that runs several loops at once (a server of many
// ports) claims none: its boxes are shown where they are asked for.
enum class UiThreadClaim { kClaim, kNone };

// How messages posted to a loop's windows reach their handlers.
enum class Delivery {
  // Always on the loop's thread: the poster wakes it.
  kQueued,
  // On the posting thread, at once, when the loop's thread waits in RunUntil with nothing
  // queued; otherwise queued. Handling stays one message at a time and in order: whoever
  // handles holds the loop. It saves the wake-up of a second thread per message, which on a
  // fast line costs more than answering the request; the loop's thread then mostly sleeps.
  // For a server whose handlers neither close the port whose watcher posts nor wait for
  // that watcher, and which are content to run on any thread, one at a time.
  kAtOnceWhenIdle,
};

class MessageLoop {
 public:
  // With kClaim, makes the calling thread the user-interface thread while the loop exists.
  explicit MessageLoop(UiThreadClaim claim = UiThreadClaim::kClaim);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Before the loop's windows get messages.
  void SetDelivery(Delivery delivery) { delivery_ = delivery; }

  // Any thread.
  void PostTask(std::function<void()> task);
  // Runs tasks as they come until done() holds or the time runs out; returns done(). With
  // kAtOnceWhenIdle, done() is also tested by a poster that has handled a message.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs what is queued now and returns.
  void RunPending();
  // Noted by the loop's windows for every message posted to them.
  WakeSpin& Spin() { return spin_; }

  // For the loop's windows: whether the calling thread may handle a message now, in the
  // loop's place (kAtOnceWhenIdle). When true, it must call HandleClaimed next.
  bool ClaimIdle();
  void HandleClaimed(const std::function<void()>& handle);

 private:
  bool RunOne(std::unique_lock<std::mutex>& guard);
  bool WaitIdle(std::unique_lock<std::mutex>& guard, const std::function<bool()>& done,
                std::chrono::steady_clock::time_point deadline);

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool idle_ = false;                            // the loop's thread waits in RunUntil
  const std::function<bool()>* done_ = nullptr;  // its done(), while it waits
  bool claimer_ = false;          // a poster handles in the loop's place; it alone runs tasks
  bool awaitingClaimer_ = false;  // the loop's thread has woken and waits for the claim to end
  bool recheck_ = false;          // a claimer found done() holding
  WakeSpin spin_;
  bool uiClaimed_;
  Delivery delivery_ = Delivery::kQueued;
};

// A window served by a MessageLoop: its handler runs on the loop's thread, or in its place
// (Delivery). Messages still queued when the window goes away are dropped. It goes away on
// its loop's thread, or while no thread runs the loop.
class LoopWindow final : public MessageSink {
 public:
  using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
  LoopWindow(MessageLoop& loop, Handler handler);
  ~LoopWindow();
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  HWND Handle() const { return handle_; }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool ClaimHandling() override { return loop_.ClaimIdle(); }
  void HandleClaimed(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  MessageLoop& loop_;
  Handler handler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND handle_;
};

}  // namespace vorn::platform
