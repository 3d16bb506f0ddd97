#pragma once
// Draws at most 20 times a second. A fast line posts tens of thousands of progress messages a
// second; redrawing for each would cost more than serving the requests. The first request
// after a quiet spell draws at once, later ones within 50 ms are folded into one draw at the
// end of them, so the last value is always shown.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace vorn::app {

class RedrawThrottle {
 public:
  explicit RedrawThrottle(std::function<void()> draw);

  void Request();
  // Forgets a pending draw, for a window that is going away.
  void Cancel() { m_Timer.stop(); }

 private:
  void DrawNow();

  std::function<void()> m_Draw;
  QTimer m_Timer;
  QElapsedTimer m_SinceDraw;
};

}  // namespace vorn::app
