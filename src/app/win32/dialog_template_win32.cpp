// A dialog template written as DLGTEMPLATEEX and its items, for the window system.
#include "app/win32/dialog_template_win32.h"

#include "app/win32/win32_host.h"

namespace vorn::app {
namespace {

using res::ControlKind;

// The predefined classes by their atoms, as resource compilers write them.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;
constexpr std::uint16_t kComboBoxAtom = 0x0085;

class Writer {
 public:
  void Word(std::uint16_t w) { words_.push_back(w); }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFF));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  void Short(int v) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void Text(std::string_view text) {
    for (wchar_t ch : platform::win32::Utf16(text)) Word(static_cast<std::uint16_t>(ch));
    Word(0);
  }
  void Ordinal(std::uint16_t value) {
    Word(0xFFFF);
    Word(value);
  }
  void AlignDword() {
    if (words_.size() % 2) Word(0);
  }
  std::vector<std::uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<std::uint16_t> words_;
};

void WriteClass(Writer& w, ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
    case ControlKind::kGroupBox:
    case ControlKind::kAutoRadioButton:
      w.Ordinal(kButtonAtom);
      return;
    case ControlKind::kEdit:
      w.Ordinal(kEditAtom);
      return;
    case ControlKind::kStaticText:
    case ControlKind::kIcon:
      w.Ordinal(kStaticAtom);
      return;
    case ControlKind::kComboBox:
      w.Ordinal(kComboBoxAtom);
      return;
    // The progress bar has no predefined atom, so its class goes by name.
    case ControlKind::kProgressBar:
      w.Text("msctls_progress32");
      return;
  }
}

std::uint32_t KindStyle(const res::ControlTemplate& c) {
  const bool centred = c.style & res::kCentred;
  switch (c.kind) {
    case ControlKind::kPushButton:
      return BS_PUSHBUTTON;
    case ControlKind::kDefPushButton:
      return BS_DEFPUSHBUTTON;
    case ControlKind::kGroupBox:
      return BS_GROUPBOX;
    case ControlKind::kAutoRadioButton:
      return BS_AUTORADIOBUTTON;
    case ControlKind::kStaticText:
      return centred ? SS_CENTER : SS_LEFT;
    case ControlKind::kIcon:
      return SS_ICON;
    case ControlKind::kEdit:
      return ES_AUTOHSCROLL | (centred ? ES_CENTER : ES_LEFT) |
             ((c.style & res::kReadOnly) ? ES_READONLY : 0);
    // This kind has an edit field, which lets the dialog host show a text that matches no item of
    // the list.
    case ControlKind::kComboBox:
      return CBS_DROPDOWN | CBS_AUTOHSCROLL | ((c.style & res::kSorted) ? CBS_SORT : 0) |
             ((c.style & res::kVScroll) ? WS_VSCROLL : 0);
    case ControlKind::kProgressBar:
      return (c.style & res::kSmooth) ? PBS_SMOOTH : 0;
  }
  return 0;
}

}  // namespace

std::uint32_t Win32ControlStyle(const res::ControlTemplate& c) {
  std::uint32_t style = WS_CHILD | WS_VISIBLE | KindStyle(c);
  if (c.style & res::kTabStop) style |= WS_TABSTOP;
  if (c.style & res::kGroup) style |= WS_GROUP;
  if (c.style & res::kBorder) style |= WS_BORDER;
  return style;
}

std::uint32_t Win32DialogStyle(const res::DialogTemplate& tmpl) {
  // DS_SETFONT announces the size, weight, charset and face after the caption; without it they
  // would be read as the first item.
  std::uint32_t style = WS_POPUP | DS_SETFONT;
  if (tmpl.style & res::kCaption) style |= WS_CAPTION;
  if (tmpl.style & res::kSysMenu) style |= WS_SYSMENU;
  if (tmpl.style & res::kModalFrame) style |= DS_MODALFRAME;
  if (tmpl.style & res::kVisible) style |= WS_VISIBLE;
  return style;
}

std::vector<std::uint16_t> BuildDlgTemplateEx(const res::DialogTemplate& tmpl) {
  Writer w;
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: the extended form
  w.Dword(0);      // helpID
  w.Dword((tmpl.style & res::kAppWindow) ? WS_EX_APPWINDOW : 0);
  w.Dword(Win32DialogStyle(tmpl));
  w.Word(static_cast<std::uint16_t>(tmpl.controls.size()));
  w.Short(tmpl.x);
  w.Short(tmpl.y);
  w.Short(tmpl.cx);
  w.Short(tmpl.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(tmpl.caption);
  w.Word(static_cast<std::uint16_t>(tmpl.fontPointSize));
  w.Word(FW_NORMAL);
  w.Word(static_cast<std::uint16_t>(DEFAULT_CHARSET << 8));  // italic 0, then the charset
  w.Text(tmpl.fontFace);
  for (const res::ControlTemplate& c : tmpl.controls) {
    // The texts before may end on an odd word, but the system looks for each item on a DWORD
    // boundary.
    w.AlignDword();
    w.Dword(0);  // helpID
    w.Dword(0);  // exStyle
    w.Dword(Win32ControlStyle(c));
    w.Short(c.x);
    w.Short(c.y);
    w.Short(c.cx);
    w.Short(c.cy);
    w.Dword(static_cast<std::uint32_t>(c.id));
    WriteClass(w, c.kind);
    // An icon's title is the number of its resource.
    if (c.kind == ControlKind::kIcon) {
      w.Ordinal(static_cast<std::uint16_t>(c.resource));
    } else {
      w.Text(c.text);
    }
    w.Word(0);  // no creation data
  }
  return w.Take();
}

}  // namespace vorn::app
