// A guard against a Download dialog that never closes.
#include "support/download_guard.h"

#include <QApplication>

#include "res/resource_ids.h"
#include "support/ui_support.h"

namespace vorn::uitest {

// Closes a Download dialog that is still the active modal window over 60 seconds after the guard
// was made, and sets fired. It polls by lookout, so it needs a running event loop.
DownloadGuard::DownloadGuard() {
  clock.start();
  WhenReady(
      [this] {
        QWidget* modal = QApplication::activeModalWidget();
        return clock.elapsed() > 60'000 && modal &&
               modal->objectName() == app::DialogObjectName(res::IDD_DOWNLOAD);
      },
      [this] {
        fired = true;
        QApplication::activeModalWidget()->close();
      });
}

// Cancels all pending lookouts, not just its own, whose lambdas hold this.
DownloadGuard::~DownloadGuard() {
  CancelLookouts();
}

}  // namespace vorn::uitest
