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

class MessageLoop {
 public:
  // With kClaim, makes the calling thread the user-interface thread while the loop exists.
  explicit MessageLoop(UiThreadClaim claim = UiThreadClaim::kClaim);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Any thread.
  void PostTask(std::function<void()> task);
  // Runs tasks as they come until done() holds or the time runs out; returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs what is queued now and returns.
  void RunPending();
  // Noted by the loop's windows for every message posted to them.
  WakeSpin& Spin() { return spin_; }

 private:
  bool RunOne(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  WakeSpin spin_;
  bool claimed_;
};

// A window served by a MessageLoop: its handler runs on the loop's thread. Messages still
// queued when the window goes away are dropped.
class LoopWindow final : public MessageSink {
 public:
  using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
  LoopWindow(MessageLoop& loop, Handler handler);
  ~LoopWindow();
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  HWND Handle() const { return handle_; }
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  MessageLoop& loop_;
  Handler handler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND handle_;
};

}  // namespace vorn::platform
