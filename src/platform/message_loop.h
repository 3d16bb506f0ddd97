#pragma once
// A plain, Qt-free message loop for the tests: windows whose posted messages are handled on
// the thread that runs the loop, which is the user-interface thread while the loop exists and
// so also shows the boxes other threads ask for.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/window_message.h"

namespace vorn::platform {

class MessageLoop {
 public:
  // Makes the calling thread the user-interface thread while the loop exists.
  MessageLoop();
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Any thread.
  void PostTask(std::function<void()> task);
  // Runs tasks as they come until done() holds or the time runs out; returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs what is queued now and returns.
  void RunPending();

 private:
  bool RunOne(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// A window served by a MessageLoop: its handler runs on the loop's thread. Messages still
// queued when the window goes away are dropped. It goes away on its loop's thread, or while no
// thread runs the loop.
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
