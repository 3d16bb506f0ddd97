#pragma once
// Posted window messages: the only way other threads tell a window something.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vorn::platform {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// Opaque window handle; 0 names no window.
using HWND = std::uint32_t;
inline constexpr HWND kNoWindow = 0;

inline constexpr UINT WM_USER = 0x400;

// Receives the messages posted to one window. Post is called from any thread and must only
// queue the message; the window handles it later on its own thread.
class MessageSink {
 public:
  virtual void Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~MessageSink() = default;
};

// Gives a live window a handle. After UnregisterWindow returns, no Post reaches the sink.
HWND RegisterWindow(MessageSink& sink);
void UnregisterWindow(HWND window);

// Queues the message for the window and returns at once. False, with no effect, when the
// handle is null or its window is gone.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A plain, Qt-free message loop for the tests: windows whose posted messages are handled on
// the thread that runs the loop, which is the user-interface thread while the loop exists and
// so also shows the boxes other threads ask for.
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
