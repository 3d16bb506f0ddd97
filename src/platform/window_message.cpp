#include "platform/window_message.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace vorn::platform {
namespace {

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
  it->second->Post(message, wParam, lParam);
  return true;
}

}  // namespace vorn::platform
