#pragma once
// The Download dialog, which shows the bytes sent of the file's size while the target pulls
// it, and the throttle that keeps its redraws few.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dialog.h"
#include "app/ui_timer.h"

namespace vorn::app {

// Draws at most 5 times a second. A fast line posts tens of thousands of progress messages a
// second; redrawing for each would cost more than serving the requests. A request draws at
// once when the last draw is 200 ms old, which during a download is just after a reply went
// out, while the target reads it; otherwise the value waits, and when the requests stop, a
// last draw shows it, so the latest value is always shown.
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

// "%d/%d": the bytes sent and the file size.
std::string FormatProgress(std::int32_t current, std::int32_t total);

// The Download dialog: shows the bytes sent of the file's size while the target pulls it.
// The request handling drives it with WM_DOWNLOAD_PROGRESS and WM_DOWNLOAD_CLOSE, posted to
// g_hDownloadWnd, which names the dialog while its window exists.
class CDownloadDlg : public CDialog {
 public:
  CDownloadDlg();

  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPostedMessage(platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam) override;
  void OnDestroy() override;

  std::intptr_t OnDownloadProgress(platform::WPARAM wParam, platform::LPARAM lParam);
  std::intptr_t OnDownloadClose(platform::WPARAM wParam, platform::LPARAM lParam);

  std::int32_t m_Total = 0;
  std::int32_t m_Current = 0;
  CProgressCtrl m_Progress;
  std::string m_ProgressText;

 private:
  void ShowProgress();

  std::int32_t m_Sent = 0;  // the latest progress, shown at the next redraw
  RedrawThrottle m_Redraw;
};

}  // namespace vorn::app
