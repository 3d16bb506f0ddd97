#pragma once
// Draws at most 5 times a second. A fast line posts tens of thousands of progress messages a
// second; redrawing for each would cost more than serving the requests. A request draws at
// once when the last draw is 200 ms old, which during a download is just after a reply went
// out, while the target reads it; otherwise the value waits, and when the requests stop, a
// last draw shows it, so the latest value is always shown.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui_timer.h"

namespace vorn::app {

class RedrawThrottle {
 public:
  explicit RedrawThrottle(std::function<void()> draw);

  void Request();
  // Forgets a pending draw, for a window that is going away.
  void Cancel() { m_Timer->Stop(); }

 private:
  void DrawNow();

  std::function<void()> m_Draw;
  std::unique_ptr<UiTimer> m_Timer;  // the last draw after a burst
  std::optional<std::chrono::steady_clock::time_point> m_LastDraw;
};

}  // namespace vorn::app
