#include "app/busy_windows_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "app/dialog.h"
#include "app/dialog_host_qt.h"
#include "app/dialog_window.h"

namespace vorn::app {
namespace {

// Keeps clicks, keys and the close box away from one window. Qt lets them through once the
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

}  // namespace vorn::app
