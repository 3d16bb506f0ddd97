// The Download dialog and its redraw throttle.
#include "app/download_dlg.h"

#include <cstdio>

#include "app/dialog.h"
#include "messages.h"
#include "res/resource_ids.h"

namespace vorn::app {

std::string FormatProgress(std::int32_t current, std::int32_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", current, total);
  return text;
}

CDownloadDlg::CDownloadDlg() : CDialog(res::IDD_DOWNLOAD), m_Redraw([this] { ShowProgress(); }) {}

bool CDownloadDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_Progress.SetRange32(0, m_Total);
  g_hDownloadWnd = GetSafeHwnd();
  m_Current = 0;
  return true;
}

void CDownloadDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, res::IDC_PROGRESS, m_Progress);
  DDX_Text(pDX, res::IDC_PROGRESS_TEXT, m_ProgressText);
}

void CDownloadDlg::OnPostedMessage(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) {
  if (message == WM_DOWNLOAD_PROGRESS) OnDownloadProgress(wParam, lParam);
  if (message == WM_DOWNLOAD_CLOSE) OnDownloadClose(wParam, lParam);
}

std::intptr_t CDownloadDlg::OnDownloadProgress(platform::WPARAM wParam, platform::LPARAM) {
  m_Sent = static_cast<std::int32_t>(wParam);
  m_ProgressText = FormatProgress(m_Sent, m_Total);
  m_Redraw.Request();
  return 1;
}

void CDownloadDlg::ShowProgress() {
  m_Progress.SetPos(m_Sent);
  UpdateData(false);
}

std::intptr_t CDownloadDlg::OnDownloadClose(platform::WPARAM, platform::LPARAM) {
  OnCancel();
  return 1;
}

void CDownloadDlg::OnDestroy() {
  m_Redraw.Cancel();
  m_Progress.Attach(nullptr);  // the bar goes with the window
  if (g_hDownloadWnd == GetSafeHwnd()) g_hDownloadWnd = platform::kNoWindow;
}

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
