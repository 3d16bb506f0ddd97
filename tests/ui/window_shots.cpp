// Pictures of the four windows for the README, grabbed from the real windows:
//   QT_QPA_PLATFORM=offscreen vorn_window_shots docs
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "app/about_dlg.h"
#include "app/dialog_host_qt.h"
#include "app/dialog_window.h"
#include "app/download_dlg.h"
#include "app/set_port_dlg.h"
#include "app/vorn_dlg.h"
#include "messages.h"
#include "settings/port_settings.h"
#include "support/ui_support.h"

using namespace vorn;

namespace {

bool Save(app::CDialog& dlg, const QString& path) {
  QCoreApplication::processEvents();
  bool saved = app::QtWindow(dlg)->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorn_window_shots DIR\n");
    return 2;
  }
  QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  uitest::InitTestApplication();
  uitest::WorkDir dir;
  uitest::LinkedPty line(1);  // so that the main window comes up Online
  bool ok = true;

  app::CVornDlg main;
  app::AfxSetMainWnd(&main);
  main.Create();
  ok &= Save(main, out + "/main-window.png");

  app::CSetPortDlg port;
  app::FillSetPortDlg(port, main.m_Settings);
  port.Create();
  ok &= Save(port, out + "/port-setting.png");
  port.DestroyWindow();

  app::CDownloadDlg download;
  download.m_Total = 307217;
  download.m_ProgressText = app::FormatProgress(0, download.m_Total);
  download.Create();
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_PROGRESS, 184320, 0);
  ok &= Save(download, out + "/download.png");
  download.DestroyWindow();

  app::CAboutDlg about;
  about.Create();
  ok &= Save(about, out + "/about.png");
  about.DestroyWindow();

  main.DestroyWindow();
  app::AfxSetMainWnd(nullptr);
  return ok ? 0 : 1;
}
