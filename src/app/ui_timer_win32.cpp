#include <map>

#include "app/ui_timer.h"
#include "platform/win32_api.h"

namespace vorn::app {
namespace {

class Win32UiTimer;

// The thread's timers by their system ids; the user-interface thread alone uses them.
std::map<::UINT_PTR, Win32UiTimer*>& Timers() {
  static std::map<::UINT_PTR, Win32UiTimer*> timers;
  return timers;
}

class Win32UiTimer final : public UiTimer {
 public:
  explicit Win32UiTimer(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~Win32UiTimer() override { Stop(); }

  // A thread timer: every message loop of the thread, the modal ones too, runs its procedure.
  void Start(int ms) override {
    Stop();
    id_ = SetTimer(nullptr, 0, static_cast<::UINT>(ms), &Fired);
    if (id_) Timers()[id_] = this;
  }

  void Stop() override {
    if (!id_) return;
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }

 private:
  static void CALLBACK Fired(::HWND, ::UINT, ::UINT_PTR id, ::DWORD) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;
    Win32UiTimer* timer = it->second;
    timer->Stop();  // single-shot
    timer->fire_();
  }

  std::function<void()> fire_;
  ::UINT_PTR id_ = 0;
};

}  // namespace

std::unique_ptr<UiTimer> MakeUiTimer(std::function<void()> fire) {
  return std::make_unique<Win32UiTimer>(std::move(fire));
}

}  // namespace vorn::app
