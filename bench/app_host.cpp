// app_host FILE: the application as a benchmark host. It starts the real main window
// offscreen in the working directory, where COM1 leads to the line, presses Download, chooses
// FILE through the file-chooser seam and exits once the Download dialog has closed. Message
// boxes are written to standard error instead of shown; any box makes the exit status 1.
//
// SIGUSR1 presses Cancel on the Download dialog, as a user would when it stays open: the byte
// after the end that closes it is lost when the target hangs up before it was read.
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/qt_host.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"

namespace {

using namespace vorn;

std::atomic<int> g_boxes{0};
int g_cancelPipe[2] = {-1, -1};

void OnCancelSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_cancelPipe[1], &byte, 1);
}

void CancelDownloadOnSignal() {
  if (pipe(g_cancelPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_cancelPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] ssize_t n = read(g_cancelPipe[0], &byte, 1);
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != app::DialogObjectName(res::IDD_DOWNLOAD)) return;
    std::fprintf(stderr, "app_host: the Download dialog stayed open; Cancel pressed\n");
    auto* cancel = modal->findChild<QPushButton*>(app::ControlObjectName(res::IDCANCEL));
    if (cancel) cancel->click();
  });
  struct sigaction action {};
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

void RecordBox(const std::string& text) {
  ++g_boxes;
  std::fprintf(stderr, "app_host: message box: %s\n", text.c_str());
}

QPushButton* DownloadButton(app::CVornDlg& dlg) {
  return app::QtWindow(dlg) ? app::QtWindow(dlg)->findChild<QPushButton*>(
                                  app::ControlObjectName(res::IDC_DOWNLOAD))
                            : nullptr;
}

// Once the main window's modal run is up, presses Download; the click returns when the
// Download dialog has closed, and then the main window is ended as Exit does.
void PressDownloadWhenShown(app::CVornDlg& dlg, bool& downloaded) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, &dlg, &downloaded] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal != app::QtWindow(dlg)) return;
    timer->stop();
    timer->deleteLater();
    if (QPushButton* button = DownloadButton(dlg); button && dlg.m_Connected == 1) {
      button->click();
      downloaded = true;
    }
    dlg.EndDialog(res::IDCANCEL);
  });
  timer->start(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: app_host FILE\n");
    return 1;
  }
  const std::string file = argv[1];
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorn"));
  app::InstallQtPlatform();
  platform::SetMessageBoxShower(RecordBox);
  platform::SetFileChooser([file](const platform::OpenFileRequest&) { return file; });
  CancelDownloadOnSignal();

  bool downloaded = false;
  {
    app::CVornDlg dlg;
    app::AfxSetMainWnd(&dlg);
    PressDownloadWhenShown(dlg, downloaded);
    dlg.DoModal();
    app::AfxSetMainWnd(nullptr);
  }
  return downloaded && g_boxes == 0 ? 0 : 1;
}
