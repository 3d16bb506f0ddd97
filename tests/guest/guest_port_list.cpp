// guest_port_list: run in the real-driver guest, it starts the application's main window
// offscreen, presses Port Setting, prints every item of the dialog's Port list on a line of
// its own, and closes both windows. So the test sees the list a user would see.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/qt_host.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "runtime/message_box.h"

namespace {

using namespace vorn;

template <class Control>
Control* Find(QWidget* window, int id) {
  return window ? window->findChild<Control*>(app::ControlObjectName(id)) : nullptr;
}

// Each modal window, once up, gets its turn: the main window's Port Setting is pressed,
// the dialog's list printed and cancelled, then the main window ended. The press runs on
// its own: Qt does not run a timer's slot again while it is inside it, as it would be in the
// dialog's modal loop.
void ActWhenShown(app::CVornDlg& dlg) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&dlg] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (modal->objectName() == app::DialogObjectName(res::IDD_SETPORT)) {
      if (auto* ports = Find<QComboBox>(modal, res::IDC_PORT)) {
        for (int i = 0; i < ports->count(); ++i) {
          std::printf("%s\n", ports->itemText(i).toStdString().c_str());
        }
      }
      if (auto* cancel = Find<QPushButton>(modal, res::IDCANCEL)) cancel->click();
      return;
    }
    if (modal != app::QtWindow(dlg)) return;
    static bool pressed = false;
    if (pressed) return;
    pressed = true;
    QTimer::singleShot(0, [&dlg, modal] {
      if (auto* button = Find<QPushButton>(modal, res::IDC_PORT_SETTING)) button->click();
      dlg.EndDialog(res::IDCANCEL);
    });
  });
  timer->start(10);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorn"));
  app::InstallQtPlatform();
  platform::SetMessageBoxShower(
      [](const std::string& text) { std::fprintf(stderr, "message box: %s\n", text.c_str()); });
  app::CVornDlg dlg;
  app::AfxSetMainWnd(&dlg);
  ActWhenShown(dlg);
  dlg.DoModal();
  app::AfxSetMainWnd(nullptr);
  return 0;
}
