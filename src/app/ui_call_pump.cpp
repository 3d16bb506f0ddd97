#include "app/ui_call_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "platform/ui_thread.h"
#include "platform/wake_spin.h"

namespace vorn::app {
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
                     if (platform::ProcessWakeSpin().SpinForNextPost())
                       QCoreApplication::sendPostedEvents();
                   });
}

}  // namespace vorn::app
