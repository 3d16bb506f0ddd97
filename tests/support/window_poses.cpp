// The four windows posed as the README shows them.
#include "support/window_poses.h"

#include "app/download_dlg.h"
#include "app/set_port_dlg.h"
#include "app/vorn_app.h"
#include "messages.h"

namespace vorn::testing_support {

bool PoseTheFourWindows(app::CVornDlg& main, const SaveWindow& save) {
  bool ok = true;
  app::AfxSetMainWnd(&main);
  main.Create();
  // Saves are combined with &=, so a failed one makes the result false but the remaining windows
  // are still shown and saved.
  ok &= save(main, "main-window");

  app::CSetPortDlg port;
  app::FillSetPortDlg(port, main.m_Settings);
  port.Create();
  ok &= save(port, "port-setting");
  port.DestroyWindow();

  app::CDownloadDlg download;
  download.m_Total = 307217;
  download.m_ProgressText = app::FormatProgress(0, download.m_Total);
  download.Create();
  // Moves the progress on from the 0 set before Create: 184320 of 307217 bytes is about 60
  // percent.
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_PROGRESS, 184320, 0);
  ok &= save(download, "download");
  download.DestroyWindow();

  app::CAboutDlg about;
  about.Create();
  ok &= save(about, "about");
  about.DestroyWindow();

  main.DestroyWindow();
  // main belongs to the caller and may go away after this, so the global pointer to it is cleared.
  app::AfxSetMainWnd(nullptr);
  return ok;
}

}  // namespace vorn::testing_support
