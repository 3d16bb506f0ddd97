/*
 * Wraps a single-shot QTimer that is a member of the wrapper, so destroying the wrapper stops a
 * running timer and its callback does not fire afterwards.
 */
#include <QTimer>

#include "app/ui_timer.h"

namespace vorn::app {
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

}  // namespace vorn::app
