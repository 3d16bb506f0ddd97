#include "app/redraw_throttle.h"

namespace vorn::app {
namespace {

// Five redraws a second are enough for a progress bar. A redraw takes about 0.2 ms, which a
// request arriving meanwhile waits for; with 64 KiB blocks about 2000 requests come a second,
// so drawing much more often would reach the slowest 1 % of them.
constexpr int kFrameMs = 200;

}  // namespace

RedrawThrottle::RedrawThrottle(std::function<void()> draw) : m_Draw(std::move(draw)) {
  m_Timer.setSingleShot(true);
  QObject::connect(&m_Timer, &QTimer::timeout, [this] { DrawNow(); });
}

void RedrawThrottle::Request() {
  if (!m_SinceDraw.isValid() || m_SinceDraw.elapsed() >= kFrameMs) {
    m_Timer.stop();
    DrawNow();
  } else {
    m_Timer.start(kFrameMs);  // pushed back while requests keep coming
  }
}

void RedrawThrottle::DrawNow() {
  m_SinceDraw.start();
  m_Draw();
}

}  // namespace vorn::app
