// The Win32 implementations behind the platform's seams, timers, and the socket start-up.
#include "app/win32/win32_host.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "app/dialog.h"
#include "app/ui_timer.h"
#include "app/vorn_app.h"
#include "app/win32/dialog_host_win32.h"
#include "os/win32_api.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"
#include "runtime/ui_thread.h"

namespace vorn::app {

namespace {

constexpr ::UINT kServeUiCalls = WM_APP + 2;
constexpr wchar_t kPumpClass[] = L"vornUiCallPump";

// A message-only window: every loop of the thread, the modal ones included, dispatches to it,
// where a thread message would be lost in a dialog's loop.
LRESULT CALLBACK PumpProc(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == kServeUiCalls) {
    platform::ServeUiCalls();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void InstallUiCallPump() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PumpProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kPumpClass;
  RegisterClassW(&wc);
  ::HWND pump = CreateWindowExW(0, kPumpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  platform::SetUiThread([pump] { PostMessageW(pump, kServeUiCalls, 0, 0); });
}

::HWND MainWindow() {
  CDialog* main = AfxGetMainWnd();
  return main ? Win32Window(*main) : nullptr;
}

// The box belongs to the window in front, a modal dialog over the main window included.
::HWND BoxOwner() {
  ::HWND active = GetActiveWindow();
  return active ? active : MainWindow();
}

// A box comes up where the system puts it; it is centred over its owner as it is activated.
::HHOOK g_BoxHook = nullptr;

LRESULT CALLBACK CentreBoxHook(int code, ::WPARAM wParam, ::LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    CentreOverOwner(reinterpret_cast<::HWND>(wParam));
    UnhookWindowsHookEx(g_BoxHook);
    g_BoxHook = nullptr;
    return 0;
  }
  return CallNextHookEx(g_BoxHook, code, wParam, lParam);
}

void ShowWarningBox(const std::string& text) {
  // One box at a time on this thread: a box shown meanwhile finds no hook and is not moved.
  if (!g_BoxHook) {
    g_BoxHook = SetWindowsHookExW(WH_CBT, &CentreBoxHook, nullptr, GetCurrentThreadId());
  }
  MessageBoxW(BoxOwner(), platform::win32::Utf16(text).c_str(),
              platform::win32::Utf16(ProgramName()).c_str(), MB_OK | MB_ICONWARNING);
  if (g_BoxHook) {  // the box never came up
    UnhookWindowsHookEx(g_BoxHook);
    g_BoxHook = nullptr;
  }
}

std::optional<std::string> RunOpenFileDialog(const platform::OpenFileRequest& request) {
  // "label\0pattern;pattern\0...\0\0"
  std::wstring filter;
  for (const platform::FileFilter& f : request.filters) {
    filter += platform::win32::Utf16(f.label);
    filter.push_back(L'\0');
    for (std::size_t i = 0; i < f.patterns.size(); ++i) {
      if (i) filter.push_back(L';');
      filter += platform::win32::Utf16(f.patterns[i]);
    }
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  std::vector<wchar_t> file(32768, L'\0');
  std::wstring initial = platform::win32::Utf16(request.initialName);
  initial.copy(file.data(), std::min(initial.size(), file.size() - 1));
  std::wstring defaultExtension = platform::win32::Utf16(request.defaultExtension);
  std::wstring folder = platform::win32::Utf16(request.initialFolder);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = BoxOwner();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<::DWORD>(file.size());
  ofn.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  // The working folder holds config.ini: choosing a file elsewhere must not move it.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  return platform::win32::Utf8(file.data());
}

bool IsInput(::UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

// Serves what the windows have waiting; the main window's input is dropped meanwhile.
void ServeWin32WhileBusy() {
  ::HWND main = MainWindow();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (main && IsInput(msg.message) && (msg.hwnd == main || IsChild(main, msg.hwnd))) continue;
    ::HWND active = GetActiveWindow();
    if (active && IsDialogMessageW(active, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

std::string CaptionForProgram(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "vorn" : name;
}

std::string ProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const ::DWORD length =
        GetModuleFileNameW(nullptr, path.data(), static_cast<::DWORD>(path.size()));
    if (length == 0) return "vorn";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return CaptionForProgram(platform::win32::Utf8(path));
}

void InstallWin32Platform() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  InstallUiCallPump();
  platform::SetMessageBoxShower(ShowWarningBox);
  platform::SetFileChooser(RunOpenFileDialog);
  platform::SetBusyWindowServer(ServeWin32WhileBusy);
}

namespace {

class Win32UiTimer;

// The thread's timers by their system ids; the user-interface thread alone uses them.
std::map<::UINT_PTR, Win32UiTimer*>& Timers() {
  static std::map<::UINT_PTR, Win32UiTimer*> timers;
  return timers;
}

class Win32UiTimer final : public UiTimer {
 public:
  explicit Win32UiTimer(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~Win32UiTimer() override { Stop(); }

  // A thread timer: every message loop of the thread, the modal ones too, runs its procedure.
  void Start(int ms) override {
    Stop();
    id_ = SetTimer(nullptr, 0, static_cast<::UINT>(ms), &Fired);
    if (id_) Timers()[id_] = this;
  }

  void Stop() override {
    if (!id_) return;
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }

 private:
  static void CALLBACK Fired(::HWND, ::UINT, ::UINT_PTR id, ::DWORD) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;
    Win32UiTimer* timer = it->second;
    timer->Stop();  // single-shot
    timer->fire_();
  }

  std::function<void()> fire_;
  ::UINT_PTR id_ = 0;
};

}  // namespace

std::unique_ptr<UiTimer> MakeUiTimer(std::function<void()> fire) {
  return std::make_unique<Win32UiTimer>(std::move(fire));
}

// Windows Sockets 1.1, started once for the whole run as the framework's start-up does, and
// cleaned up when the program ends.
bool StartSystemSockets() {
  static const bool started = [] {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {  // no 1.1 on offer
      WSACleanup();
      return false;
    }
    std::atexit([] { WSACleanup(); });
    return true;
  }();
  return started;
}

}  // namespace vorn::app
