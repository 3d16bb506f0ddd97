#pragma once
// Draws at most 5 times a second. A fast line posts tens of thousands of progress messages a
// second; redrawing for each would cost more than serving the requests. A request draws at
// once when the last draw is 200 ms old, which during a download is just after a reply went
// out, while the target reads it; otherwise the value waits, and when the requests stop, a
// last draw shows it, so the latest value is always shown.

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
  QTimer m_Timer;  // the last draw after a burst
  QElapsedTimer m_SinceDraw;
};

}  // namespace vorn::app
