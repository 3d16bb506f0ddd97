#pragma once
// The main window's system menu: the items an application adds, and the platform's own where
// the window system has no menu of its own. The items carry the system command numbers.

#include <string>
#include <vector>

#include "platform/window_message.h"

namespace vorn::app {

inline constexpr platform::UINT SC_CLOSE = 0xF060;
// An application's system command: a multiple of 16 below the platform's own at 0xF000.
inline constexpr platform::UINT IDM_ABOUTBOX = 0x0010;

struct SystemMenuItem {
  bool separator = false;
  platform::UINT command = 0;
  std::string text;
};

class SystemMenu {
 public:
  // The platform's own items of a dialog without minimise and maximise boxes.
  SystemMenu();

  void AppendSeparator();
  void AppendString(platform::UINT command, const std::string& text);
  const std::vector<SystemMenuItem>& Items() const { return m_Items; }

 private:
  std::vector<SystemMenuItem> m_Items;
};

// A separator and the About item at the end; nothing when the item's text is empty.
void AddAboutItem(SystemMenu& menu, const std::string& text);

}  // namespace vorn::app
