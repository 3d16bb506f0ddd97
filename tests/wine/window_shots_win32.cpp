// Pictures of the four Win32 windows for the README, taken under Wine as BMP files (the
// window as the screen shows it), which window-shots makes into PNG:
//   wine window_shots_win32.exe DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/vorn_dlg.h"
#include "app/win32/dialog_host_win32.h"
#include "app/win32/win32_host.h"
#include "messages.h"
#include "os/os.h"
#include "support/temp_dir.h"
#include "support/window_poses.h"

using namespace vorn;

namespace {

// The shots are taken without a port: the main window's box about it is dismissed.
void CALLBACK DismissBoxes(::HWND, ::UINT, ::UINT_PTR, ::DWORD) {
  // Runs from the timer set in main, which any message loop on this thread dispatches, a box's own
  // modal loop included. So a box is answered while the call that opened it is still waiting.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](::HWND window, ::LPARAM) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // Class #32770 is the system's for dialogs in general, so control 0xFFFF must be there
        // too. The answer is posted, not sent, so the box ends from its own loop after this
        // enumeration.
        if (IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
            GetDlgItem(window, 0xFFFF))
          PostMessageW(window, WM_COMMAND, platform::win32::kIdOk, 0);
        return TRUE;
      },
      0);
}

// Waits about ms milliseconds while still dispatching messages; a plain Sleep would hold up
// painting and the timer that dismisses boxes.
void Pump(int ms) {
  const ::DWORD end = GetTickCount() + static_cast<::DWORD>(ms);
  while (GetTickCount() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

bool SaveBmp(::HWND window, const std::string& path) {
  // Copied from the screen: under Wine, PrintWindow leaves out the controls.
  ShowWindow(window, SW_SHOW);
  // The copy takes whatever the screen shows in the window's rectangle, so nothing may lie over
  // it.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(500);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO info = {};
  // A positive height means rows run bottom-up, the order a BMP file has by default, so the bits
  // are written unflipped. At 32 bits a pixel no row needs padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  ::HDC screen = GetDC(nullptr);
  ::HDC dc = CreateCompatibleDC(screen);
  ::HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::HGDIOBJ old = SelectObject(dc, bitmap);
  const bool drawn = BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
  // GDI may batch drawing calls; the copy must be finished before bits is read directly.
  GdiFlush();
  // A window of 400 by 300 gives 480000 bytes, which start after 14 + 40 = 54 bytes of headers.
  const ::DWORD size = static_cast<::DWORD>(w * h * 4);
  BITMAPFILEHEADER file = {
      0x4D42, static_cast<::DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0,
      0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), size);
  const bool saved = drawn && out.good();
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  return saved;
}

bool Save(const app::CDialog& dlg, const std::string& path) {
  return SaveBmp(app::Win32Window(dlg), path);
}

// Fails each open with the same error, so the pictures don't depend on the machine's ports.
class MissingDriver final : public platform::SerialDriver {
 public:
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string&) override {
    return Error(Failure::kOpen, ERROR_FILE_NOT_FOUND,
                 platform::DeviceOpenErrorText(ERROR_FILE_NOT_FOUND));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_shots_win32 DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  app::InstallWin32Platform();
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  // Without a window the system picks the timer's id, so KillTimer needs the returned one.
  const ::UINT_PTR timer = SetTimer(nullptr, 0, 50, &DismissBoxes);
  MissingDriver driver;
  app::CVornDlg main(driver, platform::DefaultThreadStarter());
  bool ok =
      testing_support::PoseTheFourWindows(main, [&](app::CDialog& dlg, const std::string& name) {
        return Save(dlg, out + "/win32-" + name + ".bmp");
      });
  KillTimer(nullptr, timer);
  return ok ? 0 : 1;
}
