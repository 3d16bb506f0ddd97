#pragma once
// Posted window messages: the only way other threads tell a window something.

#include <cstdint>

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

}  // namespace vorn::platform
