// The dialog host over Win32 dialogs made from in-memory templates.
#include "app/win32/dialog_host_win32.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <tuple>

#include "app/dialog.h"
#include "app/win32/dialog_template_win32.h"
#include "app/win32/win32_host.h"
#include "res/resource_ids.h"

namespace vorn::app {
namespace {

// The program's messages travel in the window system's own queue, moved from WM_USER, which
// the dialog messages use, to a range of WM_APP: WM_USER + n goes as kProgramMessages + n.
constexpr ::UINT kProgramMessages = WM_APP + 0x100;
constexpr ::UINT kProgramMessageCount = 0x100;
// The platform's own system commands start here; the ones below are an application's.
constexpr ::WPARAM kFirstSystemCommand = 0xF000;

// The template's height of a combo box holds about two rows of its list. Common Controls 6
// (the manifest asks for it) sizes the list by its visible items instead: all of them, up to
// the 16 speeds. Older controls ignore the message.
constexpr ::WPARAM kMostVisibleItems = 16;

void ShowAllItems(::HWND window, int id) {
  const LRESULT count = SendDlgItemMessageW(window, id, CB_GETCOUNT, 0, 0);
  const ::WPARAM visible =
      std::clamp<::WPARAM>(count > 0 ? static_cast<::WPARAM>(count) : 1, 1, kMostVisibleItems);
  SendDlgItemMessageW(window, id, CB_SETMINVISIBLE, visible, 0);
}

std::wstring WindowText(::HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

class Win32DialogHost final : public DialogHost, public platform::MessageSink {
 public:
  Win32DialogHost(CDialog& dialog, const res::DialogTemplate& tmpl, ::HWND owner)
      : dialog_(dialog),
        tmpl_(tmpl),
        owner_(owner),
        memory_(BuildDlgTemplateEx(tmpl)),
        handle_(platform::RegisterWindow(*this)) {
    for (const res::ControlTemplate& c : tmpl.controls) {
      if (c.kind == res::ControlKind::kPushButton || c.kind == res::ControlKind::kDefPushButton)
        buttons_.insert(c.id);
    }
  }

  ~Win32DialogHost() override {
    platform::UnregisterWindow(handle_);
    if (::HWND window = hwnd_.load(); window && !modal_) ::DestroyWindow(window);
  }

  ::HWND Window() const { return hwnd_.load(); }

  void RunModal() override {
    modal_ = true;
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template(), owner_, &Proc,
                            reinterpret_cast<::LPARAM>(this));
  }

  void Create() override {
    ::HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), Template(), owner_, &Proc,
                                               reinterpret_cast<::LPARAM>(this));
    if (window) ShowWindow(window, SW_SHOW);
  }

  void End(int result) override {
    ::HWND window = Window();
    if (!window) return;
    if (modal_) {
      ::EndDialog(window, result);
    } else {
      ShowWindow(window, SW_HIDE);
    }
  }

  void Close() override {
    if (::HWND window = Window()) SendMessageW(window, WM_CLOSE, 0, 0);
  }

  platform::HWND Handle() const override { return handle_; }

  // Any thread. A window that is gone, or goes meanwhile, drops the message: the system
  // refuses a post to a destroyed window.
  void Post(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    ::HWND window = hwnd_.load();
    const platform::UINT n = message - platform::WM_USER;
    if (!window || message < platform::WM_USER || n >= kProgramMessageCount) return;
    PostMessageW(window, kProgramMessages + n, wParam, lParam);
  }

  bool HasControl(int id) const override { return Control(id) != nullptr; }

  void SetControlText(int id, const std::string& text) override {
    if (::HWND control = Control(id)) SetWindowTextW(control, platform::win32::Utf16(text).c_str());
  }

  void SetEditText(int id, const std::string& text) override {
    ::HWND edit = ControlOfKind(id, res::ControlKind::kEdit);
    if (!edit) return;
    SetWindowTextW(edit, platform::win32::Utf16(text).c_str());
    RememberShown(id, edit, text);
  }

  std::optional<std::string> EditText(int id) const override {
    ::HWND edit = ControlOfKind(id, res::ControlKind::kEdit);
    if (!edit) return std::nullopt;
    return TakenBack(id, edit);
  }

  void SelectComboPrefix(int id, const std::string& text) override {
    ::HWND combo = ControlOfKind(id, res::ControlKind::kComboBox);
    if (!combo) return;
    std::wstring wide = platform::win32::Utf16(text);
    // The list's own rule: the first item in its order that begins with the text.
    if (SendMessageW(combo, CB_SELECTSTRING, static_cast<::WPARAM>(-1),
                     reinterpret_cast<::LPARAM>(wide.c_str())) == CB_ERR) {
      SetWindowTextW(combo, wide.c_str());
      RememberShown(id, combo, text);
      return;
    }
    // A selected item goes back whole, as the list holds it.
    RememberShown(id, combo, platform::win32::Utf8(WindowText(combo)));
  }

  // CB_INSERTSTRING at -1 appends, also to a sorted list. An editable list shows its items'
  // texts alone: the label would need drawing the list by hand.
  void AddComboItem(int id, const std::string& text, const std::string&) override {
    ::HWND window = hwnd_.load();
    if (!window) return;
    SendDlgItemMessageW(window, id, CB_INSERTSTRING, static_cast<::WPARAM>(-1),
                        reinterpret_cast<::LPARAM>(platform::win32::Utf16(text).c_str()));
    ShowAllItems(window, id);
  }

  std::optional<std::string> ComboText(int id) const override {
    ::HWND combo = ControlOfKind(id, res::ControlKind::kComboBox);
    if (!combo) return std::nullopt;
    return TakenBack(id, combo);
  }

  void SetRadioIndex(int firstId, std::int32_t index) override {
    std::vector<::HWND> buttons = RadioGroup(firstId);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      SendMessageW(buttons[i], BM_SETCHECK,
                   static_cast<std::int32_t>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }

  std::optional<std::int32_t> RadioIndex(int firstId) const override {
    std::vector<::HWND> buttons = RadioGroup(firstId);
    if (buttons.empty()) return std::nullopt;
    std::int32_t index = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (SendMessageW(buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
        index = static_cast<std::int32_t>(i);
    }
    return index;
  }

  void SetProgress(int id, std::int32_t lower, std::int32_t upper, std::int32_t position) override {
    ::HWND bar = ControlOfKind(id, res::ControlKind::kProgressBar);
    if (!bar) return;
    SendMessageW(bar, platform::win32::kPbmSetRange32, static_cast<::WPARAM>(lower), upper);
    SendMessageW(bar, platform::win32::kPbmSetPos, static_cast<::WPARAM>(position), 0);
  }

  void SetIcon(int iconId) override {
    ::HWND window = Window();
    if (!window) return;
    for (auto [which, cx, cy] : {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON},
                                 std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
      ::HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                 GetSystemMetrics(cx), GetSystemMetrics(cy), LR_SHARED);
      if (icon) SendMessageW(window, WM_SETICON, which, reinterpret_cast<::LPARAM>(icon));
    }
  }

  void AddSystemMenuItems(const SystemMenu& menu) override {
    ::HWND window = Window();
    ::HMENU system = window ? GetSystemMenu(window, FALSE) : nullptr;
    if (!system) return;
    for (const SystemMenuItem& item : menu.Items()) {
      if (item.separator) {
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
      } else if (item.command < kFirstSystemCommand) {  // the platform's own are there
        AppendMenuW(system, MF_STRING, item.command, platform::win32::Utf16(item.text).c_str());
      }
    }
  }

  // The system menu is the window's own here.
  std::optional<platform::UINT> TrackSystemMenu(const SystemMenu&, int, int) override {
    return std::nullopt;
  }

 private:
  static INT_PTR CALLBACK Proc(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* host = reinterpret_cast<Win32DialogHost*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      return host->OnInit(window);
    }
    auto* host = reinterpret_cast<Win32DialogHost*>(GetWindowLongPtrW(window, DWLP_USER));
    return host ? host->Handle(message, wParam, lParam) : FALSE;
  }

  INT_PTR OnInit(::HWND window) {
    hwnd_.store(window);
    for (const res::ControlTemplate& c : tmpl_.controls) {
      if (c.kind != res::ControlKind::kComboBox) continue;
      for (std::string_view item : c.items) {
        SendDlgItemMessageW(window, c.id, CB_ADDSTRING, 0,
                            reinterpret_cast<::LPARAM>(platform::win32::Utf16(item).c_str()));
      }
      ShowAllItems(window, c.id);
    }
    CentreOverOwner(window);  // the templates place every window at 0, 0
    dialog_.InitWindow();
    // TRUE: the window system gives the focus to the first tab stop.
    return dialog_.FocusFirstTabStop() ? TRUE : FALSE;
  }

  INT_PTR Handle(::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (id == res::IDCANCEL) {
          dialog_.OnCancel();  // Esc and the close box as well
        } else if (id == res::IDOK || buttons_.count(id)) {
          dialog_.OnCommand(id);
        }
        return TRUE;
      }
      case WM_CLOSE:
        // While a modal window of this one is open (the Download dialog, perhaps with a
        // reply blocked on the line), a close request, as ending a task sends it, is refused:
        // this window would vanish while its modal window and the process stayed.
        if (::HWND window = Window(); window && !IsWindowEnabled(window)) {
          SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
          return TRUE;
        }
        return FALSE;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) >= kFirstSystemCommand) return FALSE;
        dialog_.OnSysCommand(static_cast<platform::UINT>(wParam), 0);
        return TRUE;
      case WM_DESTROY:
        hwnd_.store(nullptr);
        return FALSE;
      default:
        if (message < kProgramMessages || message >= kProgramMessages + kProgramMessageCount) {
          return FALSE;
        }
        dialog_.OnPostedMessage(platform::WM_USER + (message - kProgramMessages),
                                static_cast<platform::WPARAM>(wParam),
                                static_cast<platform::LPARAM>(lParam));
        return TRUE;
    }
  }

  LPCDLGTEMPLATEW Template() const { return reinterpret_cast<LPCDLGTEMPLATEW>(memory_.data()); }

  ::HWND Control(int id) const {
    ::HWND window = Window();
    return window ? GetDlgItem(window, id) : nullptr;
  }

  const res::ControlTemplate* TemplateOf(int id) const {
    for (const res::ControlTemplate& c : tmpl_.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  ::HWND ControlOfKind(int id, res::ControlKind kind) const {
    const res::ControlTemplate* c = TemplateOf(id);
    return c && c->kind == kind ? Control(id) : nullptr;
  }

  // A group runs from a control that starts one up to the next that does.
  std::vector<::HWND> RadioGroup(int firstId) const {
    std::vector<::HWND> buttons;
    bool in = false;
    for (const res::ControlTemplate& c : tmpl_.controls) {
      if (in && (c.style & res::kGroup)) break;
      if (c.id == firstId && c.kind == res::ControlKind::kAutoRadioButton) in = true;
      if (in && c.kind == res::ControlKind::kAutoRadioButton) buttons.push_back(Control(c.id));
    }
    return buttons;
  }

  // A control remembers the text it was given and the bytes that text came from, so that a
  // text the user left as it was goes back byte for byte, also when it is not valid UTF-8.
  void RememberShown(int id, ::HWND control, const std::string& bytes) {
    shown_[id] = {WindowText(control), bytes};
  }

  std::string TakenBack(int id, ::HWND control) const {
    std::wstring current = WindowText(control);
    auto it = shown_.find(id);
    if (it != shown_.end() && it->second.first == current) return it->second.second;
    return platform::win32::Utf8(current);
  }

  CDialog& dialog_;
  const res::DialogTemplate& tmpl_;
  ::HWND owner_;
  std::vector<std::uint16_t> memory_;
  std::set<int> buttons_;
  std::map<int, std::pair<std::wstring, std::string>> shown_;
  bool modal_ = false;
  std::atomic<::HWND> hwnd_{nullptr};
  platform::HWND handle_;
};

}  // namespace

std::unique_ptr<DialogHost> MakeDialogHost(CDialog& dialog, const res::DialogTemplate& tmpl,
                                           DialogHost* owner) {
  ::HWND ownerWindow = owner ? static_cast<Win32DialogHost*>(owner)->Window() : nullptr;
  return std::make_unique<Win32DialogHost>(dialog, tmpl, ownerWindow);
}

::HWND Win32Window(const CDialog& dialog) {
  auto* host = static_cast<Win32DialogHost*>(dialog.Host());
  return host ? host->Window() : nullptr;
}

void CentreOverOwner(::HWND window) {
  ::HWND owner = GetWindow(window, GW_OWNER);
  if (owner && !IsWindowVisible(owner)) owner = nullptr;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT area = monitor.rcWork;
  RECT over = area;
  if (owner) GetWindowRect(owner, &over);
  RECT box{};
  GetWindowRect(window, &box);
  const ::LONG width = box.right - box.left, height = box.bottom - box.top;
  ::LONG x = over.left + (over.right - over.left - width) / 2;
  ::LONG y = over.top + (over.bottom - over.top - height) / 2;
  x = std::max(area.left, std::min(x, area.right - width));
  y = std::max(area.top, std::min(y, area.bottom - height));
  SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vorn::app
