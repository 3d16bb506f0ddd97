#include "app/redraw_throttle.h"

namespace vorn::app {
namespace {

// 20 redraws a second look smooth; a redraw of the bar takes about 0.2 ms, which a request
// arriving meanwhile waits for, so fewer keep the worst turnaround down.
constexpr qint64 kFrameMs = 50;

}  // namespace

RedrawThrottle::RedrawThrottle(std::function<void()> draw) : m_Draw(std::move(draw)) {
  m_Timer.setSingleShot(true);
  QObject::connect(&m_Timer, &QTimer::timeout, [this] { DrawNow(); });
}

void RedrawThrottle::Request() {
  if (m_Timer.isActive()) return;  // folded into the draw already due
  qint64 since = m_SinceDraw.isValid() ? m_SinceDraw.elapsed() : kFrameMs;
  if (since >= kFrameMs) {
    DrawNow();
  } else {
    m_Timer.start(static_cast<int>(kFrameMs - since));
  }
}

void RedrawThrottle::DrawNow() {
  m_SinceDraw.start();
  m_Draw();
}

}  // namespace vorn::app
