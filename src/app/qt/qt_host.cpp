// The Qt implementations behind the platform's seams, and the Qt host's timers and menus.
#include "app/qt/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "app/dialog.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/wake_spin.h"
#include "app/ui_timer.h"
#include "app/vorn_app.h"
#include "res/app_icon.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"
#include "runtime/ui_thread.h"

namespace vorn::app {

void InstallQtPlatform() {
  InstallUiCallPump();
  platform::SetMessageBoxShower(ShowWarningBox);
  platform::SetFileChooser(RunOpenFileDialog);
  platform::SetBusyWindowServer(ServeQtWhileBusy);
}

namespace {

const QEvent::Type kServeUiCalls = static_cast<QEvent::Type>(QEvent::registerEventType());

class UiCallPump final : public QObject {
 public:
  explicit UiCallPump(QObject* parent) : QObject(parent) {}
  ~UiCallPump() override { platform::ClearUiThread(); }

  bool event(QEvent* event) override {
    if (event->type() != kServeUiCalls) return QObject::event(event);
    platform::ServeUiCalls();
    return true;
  }
};

}  // namespace

void InstallUiCallPump() {
  auto* pump = new UiCallPump(QCoreApplication::instance());
  // postEvent is safe from any thread; the application outlives every port.
  platform::SetUiThread([pump] { QCoreApplication::postEvent(pump, new QEvent(kServeUiCalls)); });
  // Every event loop, the modal ones included, runs through this dispatcher. A message that
  // came during the spin is delivered at once, without another pass of the loop.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   pump, [] {
                     if (ProcessWakeSpin().SpinForNextPost()) QCoreApplication::sendPostedEvents();
                   });
}

namespace {

// Keeps clicks, keys and the close box away from one window while a write's wait serves the
// windows (CSerialPort::SetWaitHook says what may happen there). Qt lets them through once the
// modal Download dialog has hidden after Cancel, before the wait that was cancelled returns.
class InputBlock final : public QObject {
 public:
  explicit InputBlock(QWidget* window) : window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!event->isInputEvent() && event->type() != QEvent::Close) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    event->ignore();  // a close event taken here must not close the window
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

void ServeQtWhileBusy() {
  CDialog* main = AfxGetMainWnd();
  QWidget* window = main ? QtWindow(*main) : nullptr;
  InputBlock block(window);
  if (window) QCoreApplication::instance()->installEventFilter(&block);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (window) QCoreApplication::instance()->removeEventFilter(&block);
}

QWidget* MessageBoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CDialog* main = AfxGetMainWnd();
  return main ? QtWindow(*main) : nullptr;
}

void ShowWarningBox(const std::string& text) {
  QWidget* owner = MessageBoxOwner();
  // A box for a window not yet on screen (the start-up's) would be placed by that window's
  // unset corner; without an owner it is centred on the screen.
  if (owner && !owner->isVisible()) owner = nullptr;
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                  QString::fromStdString(text), QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
}

std::unique_ptr<OpenFileDialog> MakeOpenFileDialog(const platform::OpenFileRequest& request,
                                                   QWidget* owner) {
  return std::make_unique<OpenFileDialog>(request, owner);
}

std::optional<std::string> RunOpenFileDialog(const platform::OpenFileRequest& request) {
  std::unique_ptr<OpenFileDialog> dialog = MakeOpenFileDialog(request, MessageBoxOwner());
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->ChosenPath();
}

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(res::kAppIcon32));
  icon.addPixmap(QPixmap(res::kAppIcon16));
  return icon;
}

std::optional<platform::UINT> TrackSystemMenuQt(const SystemMenu& menu, QWidget* parent,
                                                const QPoint& globalPos) {
  QMenu popup(parent);
  popup.setObjectName(QStringLiteral("systemMenu"));
  for (const SystemMenuItem& item : menu.Items()) {
    if (item.separator) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromStdString(item.text));
    action->setData(item.command);
  }
  QAction* chosen = popup.exec(globalPos);
  if (!chosen) return std::nullopt;
  return chosen->data().toUInt();
}

namespace {

class QtUiTimer final : public UiTimer {
 public:
  explicit QtUiTimer(std::function<void()> fire) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
  }
  void Start(int ms) override { timer_.start(ms); }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<UiTimer> MakeUiTimer(std::function<void()> fire) {
  return std::make_unique<QtUiTimer>(std::move(fire));
}

bool StartSystemSockets() {
  return true;  // POSIX sockets need no start-up of their own
}

}  // namespace vorn::app
