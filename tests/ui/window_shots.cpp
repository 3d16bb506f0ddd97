// Pictures of the four windows for the README, grabbed from the real windows:
//   QT_QPA_PLATFORM=offscreen vorn_window_shots docs
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "messages.h"
#include "support/ui_support.h"
#include "support/window_poses.h"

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
  app::CVornDlg main;
  bool ok =
      testing_support::PoseTheFourWindows(main, [&](app::CDialog& dlg, const std::string& name) {
        return Save(dlg, out + "/" + QString::fromStdString(name) + ".png");
      });
  return ok ? 0 : 1;
}
