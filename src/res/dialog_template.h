#pragma once
// Dialog templates as data: every window is built from one of these. Positions and sizes are
// in dialog units, which the window converts with its font's character size.

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn::res {

enum class ControlKind {
  kPushButton,
  kDefPushButton,
  kStaticText,  // left-aligned label
  kGroupBox,
  kComboBox,  // editable drop-down: an edit field with a list
  kEdit,
  kAutoRadioButton,
  kProgressBar,
  kIcon,  // shows the icon resource named by ControlTemplate::resource
};

// Control styles, or-ed together.
enum ControlStyle : std::uint32_t {
  kTabStop = 1u << 0,
  kGroup = 1u << 1,  // starts a group: radio groups run up to the next control with it
  kCentred = 1u << 2,
  kReadOnly = 1u << 3,
  kBorder = 1u << 4,
  kSorted = 1u << 5,   // a combo box's list shows in order of text, case ignored
  kVScroll = 1u << 6,  // a combo box's list scrolls vertically
  kSmooth = 1u << 7,   // a progress bar without segments
};

// Window styles, or-ed together.
enum WindowStyle : std::uint32_t {
  kCaption = 1u << 0,
  kSysMenu = 1u << 1,  // and with it a close box
  kModalFrame = 1u << 2,
  kVisible = 1u << 3,
  kAppWindow = 1u << 4,  // has a taskbar entry
};

struct ControlTemplate {
  ControlKind kind;
  int id;
  std::string_view text;
  int x, y, cx, cy;
  std::uint32_t style;
  std::span<const std::string_view> items = {};  // list items of a combo box, in order added
  int resource = 0;                              // icon of an icon control
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  std::string_view fontFace;  // not on this platform: the default font at fontPointSize is used
  int fontPointSize;
  int x, y, cx, cy;
  std::uint32_t style;
  std::span<const ControlTemplate> controls;  // template order, which is the tab order
};

// The template with this number; null when there is none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace vorn::res
