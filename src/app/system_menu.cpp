/*
 * Keeps the menu as a plain list in order of appending; Close goes in at construction, so whatever
 * is added later stands below it.
 */
#include "app/system_menu.h"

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

}  // namespace vorn::app
