#pragma once
// The Download dialog: shows the bytes sent of the file's size while the target pulls it.
// The request handling drives it with WM_DOWNLOAD_PROGRESS and WM_DOWNLOAD_CLOSE, posted to
// g_hDownloadWnd, which names the dialog while its window exists.

#include <cstdint>
#include <string>

#include "app/dialog.h"
#include "app/progress_ctrl.h"
#include "app/redraw_throttle.h"

namespace vorn::app {

// "%d/%d": the bytes sent and the file size.
std::string FormatProgress(std::int32_t current, std::int32_t total);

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
