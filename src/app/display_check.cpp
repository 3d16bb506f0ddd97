#include "app/display_check.h"

#include <string>
#include <string_view>

namespace vorn::app {

const char* const kNoDisplayMessage =
    "vorn: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; vorn opens windows in a "
    "desktop session, and vorn-serve serves a file without one";

namespace {

bool Set(const char* value) {
  return value != nullptr && *value != '\0';
}

// A platform list such as "wayland;xcb", each entry perhaps with ":arguments"; Qt tries
// them in turn, so one entry that needs no window system is enough.
bool NeedsWindowSystem(std::string_view platforms) {
  if (platforms.empty()) return true;  // Qt's default: xcb or wayland
  while (!platforms.empty()) {
    const std::size_t end = platforms.find(';');
    std::string_view entry = platforms.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty() && entry.rfind("xcb", 0) != 0 && entry.rfind("wayland", 0) != 0) {
      return false;
    }
    if (end == std::string_view::npos) break;
    platforms.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

bool DisplayMissing(const StartOptions& options, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform) {
  // The command line's -platform wins over the environment, as in Qt.
  const std::string platforms =
      !options.platform.empty() ? options.platform : (qpaPlatform ? qpaPlatform : "");
  if (!NeedsWindowSystem(platforms)) return false;
  return !Set(display) && !Set(waylandDisplay) && !options.displayNamed;
}

}  // namespace vorn::app
