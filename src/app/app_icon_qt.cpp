/*
 * Puts two pixmaps into one QIcon; QPixmap needs the application object to exist first.
 */
#include "app/app_icon_qt.h"

#include <QPixmap>

#include "res/app_icon.h"

namespace vorn::app {

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(res::kAppIcon32));
  icon.addPixmap(QPixmap(res::kAppIcon16));
  return icon;
}

}  // namespace vorn::app
