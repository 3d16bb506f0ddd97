/*
 * Copies the item list into a temporary QMenu, with the command number stored in the action of
 * each text item, and blocks in exec until the user chooses or dismisses, so no signal needs
 * connecting.
 */
#include "app/system_menu_qt.h"

#include <QAction>
#include <QMenu>

namespace vorn::app {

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

}  // namespace vorn::app
