#include "app/redraw_throttle.h"

namespace vorn::app {
namespace {

// Five redraws a second are enough for a progress bar. A redraw takes about 0.2 ms, which a
// request arriving meanwhile waits for; with 64 KiB blocks about 2000 requests come a second,
// so drawing much more often would reach the slowest 1 % of them.
constexpr int kFrameMs = 200;

}  // namespace

RedrawThrottle::RedrawThrottle(std::function<void()> draw)
    : m_Draw(std::move(draw)), m_Timer(MakeUiTimer([this] { DrawNow(); })) {}

void RedrawThrottle::Request() {
  const auto now = std::chrono::steady_clock::now();
  if (!m_LastDraw || now - *m_LastDraw >= std::chrono::milliseconds(kFrameMs)) {
    m_Timer->Stop();
    DrawNow();
  } else {
    m_Timer->Start(kFrameMs);  // pushed back while requests keep coming
  }
}

void RedrawThrottle::DrawNow() {
  m_LastDraw = std::chrono::steady_clock::now();
  m_Draw();
}

}  // namespace vorn::app
