#include "app/system_menu.h"

#include <QAction>
#include <QMenu>

namespace vorn::app {

SystemMenu::SystemMenu() {
  AppendString(SC_CLOSE, "Close");
}

void SystemMenu::AppendSeparator() {
  m_Items.push_back({true, 0, {}});
}

void SystemMenu::AppendString(platform::UINT command, const std::string& text) {
  m_Items.push_back({false, command, text});
}

void AddAboutItem(SystemMenu& menu, const std::string& text) {
  if (text.empty()) return;
  menu.AppendSeparator();
  menu.AppendString(IDM_ABOUTBOX, text);
}

std::optional<platform::UINT> TrackSystemMenu(const SystemMenu& menu, QWidget* parent,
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
