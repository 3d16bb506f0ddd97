// The Win32 windows driven by messages, on a virtual display: each template's controls, the
// Port Setting data exchange, the Download dialog's progress and close request, the main
// window's first run without a device and the About command of its system menu.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog.h"
#include "app/download_dlg.h"
#include "app/set_port_dlg.h"
#include "app/vorn_app.h"
#include "app/vorn_dlg.h"
#include "app/win32/dialog_host_win32.h"
#include "app/win32/win32_host.h"
#include "messages.h"
#include "os/os.h"
#include "res/resource_ids.h"
#include "runtime/message_box.h"
#include "support/status_text.h"
#include "support/temp_dir.h"

using namespace vorn;

namespace {

std::string TextOf(::HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return platform::win32::Utf8(text);
}

std::string ClassOf(::HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return platform::win32::Utf8(name);
}

std::string ItemText(const app::CDialog& dlg, int id) {
  return TextOf(GetDlgItem(app::Win32Window(dlg), id));
}

// The middle of a window, or of the primary monitor's work area for none.
POINT CentreOf(::HWND window) {
  RECT r{};
  if (window) {
    GetWindowRect(window, &r);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  }
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Within a pixel: the halves of odd sizes round either way.
::testing::AssertionResult SameCentre(POINT a, POINT b) {
  if (std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

// Runs the thread's messages, the dialogs' keys included, until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::HWND active = GetActiveWindow();
      if (active && IsDialogMessageW(active, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  return true;
}

// Every message box that opens on this thread: its caption and text, then it is dismissed
// with OK. The boxes are the window system's own, found by the text control they all have.
struct BoxWatch {
  struct Box {
    std::string caption, text;
    POINT centre, ownerCentre;  // the owner's, or the work area's while it is hidden
  };
  BoxWatch() {
    watch = this;
    timer = SetTimer(nullptr, 0, 50, &Look);
  }
  ~BoxWatch() {
    KillTimer(nullptr, timer);
    watch = nullptr;
  }
  static void CALLBACK Look(::HWND, ::UINT, ::UINT_PTR, ::DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](::HWND window, ::LPARAM) -> BOOL {
          ::HWND text = GetDlgItem(window, 0xFFFF);
          if (!IsWindowVisible(window) || ClassOf(window) != "#32770" || !text) return TRUE;
          ::HWND owner = GetWindow(window, GW_OWNER);
          if (owner && !IsWindowVisible(owner)) owner = nullptr;
          watch->boxes.push_back({TextOf(window), TextOf(text), CentreOf(window), CentreOf(owner)});
          PostMessageW(window, WM_COMMAND, IDOK_BUTTON, 0);
          return TRUE;
        },
        0);
  }
  static constexpr ::WPARAM IDOK_BUTTON = 1;
  static inline BoxWatch* watch = nullptr;
  ::UINT_PTR timer;
  std::vector<Box> boxes;
};

// A driver that finds no device, as on a machine without the port.
class MissingDriver final : public platform::SerialDriver {
 public:
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string&) override {
    return Error(Failure::kOpen, ERROR_FILE_NOT_FOUND,
                 platform::DeviceOpenErrorText(ERROR_FILE_NOT_FOUND));
  }
};

std::string ExpectedClass(res::ControlKind kind) {
  switch (kind) {
    case res::ControlKind::kEdit:
      return "Edit";
    case res::ControlKind::kStaticText:
    case res::ControlKind::kIcon:
      return "Static";
    case res::ControlKind::kComboBox:
      return "ComboBox";
    case res::ControlKind::kProgressBar:
      return "msctls_progress32";
    default:
      return "Button";
  }
}

class TemplateWindows : public ::testing::TestWithParam<int> {};

// The window's children, in order, are the template's controls with their classes, texts,
// ids and styles; the focus starts on the first tab stop.
TEST_P(TemplateWindows, ControlsAsTheTemplateSays) {
  const res::DialogTemplate& tmpl = *res::FindDialogTemplate(GetParam());
  app::CDialog dlg(GetParam());
  dlg.Create();
  ::HWND window = app::Win32Window(dlg);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TextOf(window), tmpl.caption);
  ::HWND child = GetWindow(window, GW_CHILD);
  ::HWND firstTabStop = nullptr;
  for (const res::ControlTemplate& c : tmpl.controls) {
    ASSERT_NE(child, nullptr) << c.text;
    EXPECT_EQ(ClassOf(child), ExpectedClass(c.kind)) << c.id;
    EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), c.id);
    const auto style = static_cast<std::uint32_t>(GetWindowLongW(child, GWL_STYLE));
    EXPECT_EQ((style & WS_TABSTOP) != 0, (c.style & res::kTabStop) != 0) << c.id;
    EXPECT_EQ((style & WS_GROUP) != 0, (c.style & res::kGroup) != 0) << c.id;
    if (c.kind != res::ControlKind::kEdit && c.kind != res::ControlKind::kComboBox &&
        c.kind != res::ControlKind::kIcon) {
      EXPECT_EQ(TextOf(child), c.text);
    }
    if (!firstTabStop && (c.style & res::kTabStop)) firstTabStop = child;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(GetFocus(), firstTabStop);
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(AllFour, TemplateWindows,
                         ::testing::Values(res::IDD_ABOUTBOX, res::IDD_VORN_DIALOG,
                                           res::IDD_SETPORT, res::IDD_DOWNLOAD));

TEST(SetPortWindow, DefaultsShownSelectedAndHandedBack) {
  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  dlg.Create();
  std::vector<std::string> shown;
  std::vector<LRESULT> selected;
  for (int id :
       {res::IDC_PORT, res::IDC_SPEED, res::IDC_DATABITS, res::IDC_PARITY, res::IDC_STOPBITS}) {
    shown.push_back(ItemText(dlg, id));
    selected.push_back(SendDlgItemMessageW(app::Win32Window(dlg), id, CB_GETCURSEL, 0, 0));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Com1", "115200", "8", "None", "1"}));
  EXPECT_EQ(selected, (std::vector<LRESULT>{0, 1, 4, 2, 0}));
  EXPECT_EQ(IsDlgButtonChecked(app::Win32Window(dlg), res::IDC_ECHO_OFF), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(app::Win32Window(dlg), res::IDC_FLOW_NONE), BST_CHECKED);

  // Auto radio buttons within their groups: one click changes its own group alone.
  SendDlgItemMessageW(app::Win32Window(dlg), res::IDC_FLOW_RTS, BM_CLICK, 0, 0);
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_FlowControl, 2);
  EXPECT_EQ(dlg.m_Echo, 0);
  EXPECT_EQ(dlg.m_PortText, "Com1");
  dlg.DestroyWindow();
}

// A present port follows Com1 to Com4 in the sorted list, as its port text; choosing it
// hands that text back. A present COM1 is the list's Com1, listed once. This prefix's own
// port is listed by the system too.
TEST(SetPortWindow, PresentPortsFollowCom1ToCom4) {
  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  platform::SystemSerialPort usb;
  usb.name = "COM12";
  usb.friendlyName = "USB Serial Port (COM12)";
  platform::SystemSerialPort com1;
  com1.name = "COM1";
  dlg.m_PresentPorts = {com1, usb};
  dlg.Create();
  ::HWND port = GetDlgItem(app::Win32Window(dlg), res::IDC_PORT);
  std::vector<std::string> items;
  for (LRESULT i = 0; i < SendMessageW(port, CB_GETCOUNT, 0, 0); ++i) {
    wchar_t text[64] = {};
    SendMessageW(port, CB_GETLBTEXT, static_cast<::WPARAM>(i), reinterpret_cast<::LPARAM>(text));
    items.push_back(platform::win32::Utf8(text));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Com1", "Com2", "Com3", "Com4", "COM12"}));
  EXPECT_EQ(ItemText(dlg, res::IDC_PORT), "Com1");
  SendMessageW(port, CB_SETCURSEL, 4, 0);
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_PortText, "COM12");
  dlg.DestroyWindow();

  bool listed = false;
  for (const platform::SystemSerialPort& p : platform::ListSystemSerialPorts()) {
    listed = listed || p.name == "COM12";
  }
  EXPECT_TRUE(listed) << "the prefix maps COM12";
}

// Icon 128 holds a 256-pixel image as PNG, as Windows has taken it since Vista, not as a
// bitmap of 256 KiB; the smaller images stay bitmaps.
TEST(IconWin32, TheLargestImageIsAPng) {
  // Types 14 and 3: the icon group and its images.
  ::HRSRC group =
      FindResourceW(nullptr, MAKEINTRESOURCEW(res::IDR_MAINFRAME), MAKEINTRESOURCEW(14));
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, group)));
  const int count = dir[4] | dir[5] << 8;
  int pngs = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = dir + 6 + 14 * i;  // GRPICONDIRENTRY
    const int id = entry[12] | entry[13] << 8;
    ::HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    ASSERT_NE(image, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, image)));
    const bool png = std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    if (entry[0] == 0) {  // 0 stands for 256
      EXPECT_TRUE(png);
      EXPECT_LT(SizeofResource(nullptr, image), 64u * 1024);
    } else {
      EXPECT_FALSE(png) << "the " << int{entry[0]} << "-pixel image";
    }
    pngs += png ? 1 : 0;
  }
  EXPECT_EQ(pngs, 1);
}

// The program's manifest is found and takes effect: Common Controls 6 are the ones loaded,
// so the combo lists take their visible items; it asks for per-monitor DPI awareness and
// the UTF-8 code page. This program carries vorn.exe's resources.
TEST(ManifestWin32, IsFoundAndCommonControls6AreLoaded) {
  ::HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  const std::string manifest(data, SizeofResource(nullptr, found));
  for (const char* part : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"",
                           ">PerMonitorV2", ">UTF-8<", "supportedOS"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }

  // The side-by-side assembly's, not the system folder's version 5 (Wine's version 6 still
  // says 5 in DllGetVersion, so the file tells).
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), loaded, MAX_PATH);
  std::string path = platform::win32::Utf8(loaded);
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(path.find("\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::string::npos)
      << path;

  // The ANSI code page is UTF-8 (Windows 10 1903 and later, and Wine, take it from the
  // manifest): what reaches an A function in UTF-8 is read as such.
  EXPECT_EQ(GetACP(), 65001u);

  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  dlg.Create();
  EXPECT_EQ(SendDlgItemMessageW(app::Win32Window(dlg), res::IDC_SPEED, CB_GETMINVISIBLE, 0, 0), 16);
  EXPECT_EQ(SendDlgItemMessageW(app::Win32Window(dlg), res::IDC_STOPBITS, CB_GETMINVISIBLE, 0, 0),
            3);
  dlg.DestroyWindow();
}

struct Opened {
  int control;
  std::string member, shown;
  LRESULT selected;
  std::string back = {};  // what OK hands back, when not what is shown
};

class SetPortOpens : public ::testing::TestWithParam<Opened> {};

// The list's rule: the first item in its order that begins with the text, case ignored;
// else the text itself, kept as typed.
TEST_P(SetPortOpens, AsTheSelectionRuleSays) {
  const Opened& o = GetParam();
  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  std::string* member = o.control == res::IDC_PORT       ? &dlg.m_PortText
                        : o.control == res::IDC_SPEED    ? &dlg.m_SpeedText
                        : o.control == res::IDC_PARITY   ? &dlg.m_ParityText
                        : o.control == res::IDC_STOPBITS ? &dlg.m_StopBitsText
                                                         : &dlg.m_DataBitsText;
  *member = o.member;
  dlg.Create();
  EXPECT_EQ(ItemText(dlg, o.control), o.shown);
  if (o.selected >= 0) {
    EXPECT_EQ(SendDlgItemMessageW(app::Win32Window(dlg), o.control, CB_GETCURSEL, 0, 0),
              o.selected);
  }
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(*member, o.back.empty() ? o.shown : o.back);
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetPortOpens,
    ::testing::Values(
        Opened{res::IDC_PORT, "Com7", "Com7", -1}, Opened{res::IDC_SPEED, "9601", "9601", -1},
        Opened{res::IDC_SPEED, "1", "110", 0}, Opened{res::IDC_SPEED, "12", "1200", 2},
        Opened{res::IDC_PORT, "com2", "Com2", 1}, Opened{res::IDC_PARITY, "none", "None", 2},
        Opened{res::IDC_STOPBITS, "1.5", "1.5", 1}, Opened{res::IDC_SPEED, " 96 00", " 96 00", -1},
        // Bytes that are no UTF-8 show a stand-in and go back as they came.
        Opened{res::IDC_PARITY, "N\xe9\xff", "N\xef\xbf\xbd", -1, "N\xe9\xff"}));

// A modal run of Port Setting, the window system's own loop: keys reach the dialog through it,
// Enter presses the default button (OK) and takes the typed text, Esc and the close box cancel.
struct ModalEnd {
  const char* how;
  int result;
  std::string speed;
};

class SetPortModal : public ::testing::TestWithParam<ModalEnd> {};

TEST_P(SetPortModal, EndsAsTheKeyOrBoxSays) {
  static const ModalEnd* end;
  end = &GetParam();
  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  ::UINT_PTR timer = SetTimer(nullptr, 0, 50, [](::HWND, ::UINT, ::UINT_PTR, ::DWORD) {
    ::HWND window = GetActiveWindow();
    if (!window || TextOf(window) != "Dialog") return;
    SetDlgItemTextW(window, res::IDC_SPEED, L"9600");
    const std::string how = end->how;
    if (how == "close box") {
      PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(GetFocus(), WM_KEYDOWN, how == "Enter" ? VK_RETURN : VK_ESCAPE, 0);
    }
  });
  const int result = dlg.DoModal();
  KillTimer(nullptr, timer);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(dlg.m_SpeedText, GetParam().speed);
}

INSTANTIATE_TEST_SUITE_P(Keys, SetPortModal,
                         ::testing::Values(ModalEnd{"Enter", res::IDOK, "9600"},
                                           ModalEnd{"Escape", res::IDCANCEL, "115200"},
                                           ModalEnd{"close box", res::IDCANCEL, "115200"}));

TEST(SetPortWindow, NoButtonCheckedIsMinusOne) {
  app::CSetPortDlg dlg;
  app::FillSetPortDlg(dlg, DefaultPortSettings());
  dlg.m_Echo = -1;
  dlg.m_FlowControl = 7;  // no such button
  dlg.Create();
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_Echo, -1);
  EXPECT_EQ(dlg.m_FlowControl, -1);
  dlg.DestroyWindow();
}

// Progress posted from another thread reaches the window, is shown as "%d/%d" and on the bar,
// and the close request ends the run.
TEST(DownloadWindow, ProgressFromAnotherThreadAndCloseRequest) {
  app::CDownloadDlg dlg;
  dlg.m_Total = 1000;
  dlg.m_ProgressText = app::FormatProgress(0, 1000);
  dlg.Create();
  EXPECT_EQ(ItemText(dlg, res::IDC_PROGRESS_TEXT), "0/1000");
  ASSERT_NE(g_hDownloadWnd, platform::kNoWindow);
  std::thread poster([] {
    for (int sent = 100; sent <= 400; sent += 100) {
      platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_PROGRESS, sent, 0);
    }
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return ItemText(dlg, res::IDC_PROGRESS_TEXT) == "400/1000"; }));
  ::HWND bar = GetDlgItem(app::Win32Window(dlg), res::IDC_PROGRESS);
  ASSERT_TRUE(
      PumpUntil([&] { return SendMessageW(bar, platform::win32::kPbmGetPos, 0, 0) == 400; }));
  EXPECT_EQ(SendMessageW(bar, platform::win32::kPbmGetRange, FALSE, 0), 1000);

  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return dlg.ModalResult() == res::IDCANCEL; }));
  dlg.DestroyWindow();
  EXPECT_EQ(g_hDownloadWnd, platform::kNoWindow);
}

struct MainWindow {
  MainWindow() : dlg(driver, platform::DefaultThreadStarter()) {
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
  }
  ~MainWindow() {
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
  MissingDriver driver;
  app::CVornDlg dlg;
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MainWindowWin32, FirstRunWithoutConfigOrDevice) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  BoxWatch watch;
  MainWindow main;
  ASSERT_EQ(watch.boxes.size(), 1u);
  // Captioned as the program file is named, here a program other than vorn.exe.
  EXPECT_EQ(watch.boxes[0].caption, "windows_win32_test");
  EXPECT_EQ(watch.boxes[0].text.rfind("Failed initializing port.\ncannot open COM1", 0), 0u)
      << watch.boxes[0].text;
  // Before the main window shows, its box is centred on the screen; then the window is.
  EXPECT_TRUE(SameCentre(watch.boxes[0].centre, watch.boxes[0].ownerCentre));
  EXPECT_TRUE(SameCentre(CentreOf(app::Win32Window(main.dlg)), CentreOf(nullptr)));
  EXPECT_EQ(ItemText(main.dlg, res::IDC_STATUS), "Offline");
  EXPECT_EQ(ItemText(main.dlg, res::IDC_INITIATE_PORT), "Connect");
  EXPECT_EQ(main.dlg.m_Connected, 0);
  EXPECT_EQ(Lines("config.ini"),
            (std::vector<std::string>{"8", "0", "0", "None", "Com1", "115200", "1"}));
  EXPECT_EQ(g_hMainWnd.load(), main.dlg.GetSafeHwnd());
  EXPECT_NE(SendMessageW(app::Win32Window(main.dlg), WM_GETICON, ICON_BIG, 0), 0);
}

// config.ini that cannot be written (a folder of that name here) is told once, with the
// file and the reason; the settings still hold for the run.
TEST(MainWindowWin32, UnwritableSettingsAreToldOnce) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  std::filesystem::create_directory("config.ini");
  BoxWatch watch;
  MainWindow main;
  ASSERT_EQ(watch.boxes.size(), 2u);
  EXPECT_EQ(watch.boxes[0].text.rfind("The settings cannot be saved.\ncannot write ", 0), 0u)
      << watch.boxes[0].text;
  EXPECT_NE(watch.boxes[0].text.find("config.ini: "), std::string::npos) << watch.boxes[0].text;
  EXPECT_EQ(watch.boxes[1].text.rfind("Failed initializing port.", 0), 0u);
  EXPECT_EQ(main.dlg.m_Settings.m_PortText, "Com1");
}

// --desktop: the per-user folder under %APPDATA%, made when missing, also below a folder
// whose name is not ASCII; config.ini is written there.
TEST(UserFolderWin32, IsMadeUnderAppDataAndEntered) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  const std::wstring appData =
      std::filesystem::current_path().wstring() + L"\\Roaming pr\u00fcfung \u0444";
  ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));
  wchar_t saved[32768] = {};
  const bool had = GetEnvironmentVariableW(L"APPDATA", saved, 32768) > 0;
  SetEnvironmentVariableW(L"APPDATA", appData.c_str());
  const std::string folder = platform::UserFolderPath();
  EXPECT_EQ(folder, platform::win32::Utf8(appData) + "\\vorn");
  EXPECT_EQ(testing_support::TextOf(platform::EnterUserFolder(folder)), "");
  EXPECT_EQ(std::filesystem::current_path().wstring(), appData + L"\\vorn");
  {
    BoxWatch watch;
    MainWindow main;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(appData + L"\\vorn\\config.ini"));
  SetEnvironmentVariableW(L"APPDATA", nullptr);
  if (had) SetEnvironmentVariableW(L"APPDATA", saved);
  EXPECT_EQ(testing_support::TextOf(platform::EnterUserFolder("")),
            "no folder for the per-user folder (APPDATA is not set)");
  SetCurrentDirectoryW(dir.Path().c_str());  // the temporary folder goes at the end
}

// A per-user folder that cannot be made says why (access denied), not "File not found",
// which is all that entering the missing folder afterwards would tell.
TEST(UserFolderWin32, ThatCannotBeMadeSaysWhy) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  const std::wstring locked = std::filesystem::current_path().wstring() + L"\\locked";
  ASSERT_TRUE(CreateDirectoryW(locked.c_str(), nullptr));
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::wstring probe = locked + L"\\probe";
  if (CreateDirectoryW(probe.c_str(), nullptr)) {
    RemoveDirectoryW(probe.c_str());
    GTEST_SKIP() << "this user may write a read-only folder (root)";
  }
  const std::string folder = platform::win32::Utf8(locked) + "\\vorn";
  const std::string error = testing_support::TextOf(platform::EnterUserFolder(folder));
  EXPECT_EQ(error, "cannot use the folder " + folder + ": " +
                       platform::SystemErrorText(ERROR_ACCESS_DENIED))
      << error;
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(ProgramNameWin32, IsTheFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(app::CaptionForProgram(R"(C:\Program Files\vorn\bin\vorn.exe)"), "vorn");
  EXPECT_EQ(app::CaptionForProgram(R"(Z:\tmp\loader.exe)"), "loader");
  EXPECT_EQ(app::CaptionForProgram(R"(C:\x.d\my.tool.exe)"), "my.tool");
  EXPECT_EQ(app::CaptionForProgram("loader"), "loader");
  EXPECT_EQ(app::ProgramName(), "windows_win32_test");
}

// A box asked for by another thread, as the port's watcher does, is shown by the window
// thread, captioned with the program's name, centred over the main window, and the asking thread
// waits until it is dismissed.
TEST(MainWindowWin32, BoxFromAnotherThreadShownOnTheWindowThread) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  BoxWatch watch;
  MainWindow main;
  ASSERT_EQ(watch.boxes.size(), 1u);  // the port's, at start-up
  std::atomic<bool> returned{false};
  std::thread watcher([&] {
    platform::AfxMessageBox("Lost the connection to COM1.");
    returned = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  watcher.join();
  ASSERT_EQ(watch.boxes.size(), 2u);
  EXPECT_EQ(watch.boxes[1].caption, "windows_win32_test");
  EXPECT_EQ(watch.boxes[1].text, "Lost the connection to COM1.");
  EXPECT_TRUE(SameCentre(watch.boxes[1].centre, CentreOf(app::Win32Window(main.dlg))));
}

// A close request (WM_CLOSE, as ending a task sends it) while a modal window of the main
// window is open, and so the main window disabled, is refused: the main window would vanish
// while the Download dialog and the process stayed. Once enabled again it closes.
TEST(MainWindowWin32, CloseRequestWhileAModalWindowIsOpenIsRefused) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  BoxWatch watch;
  MainWindow main;
  ::HWND window = app::Win32Window(main.dlg);
  ASSERT_TRUE(IsWindowVisible(window));
  EnableWindow(window, FALSE);  // as the Download dialog's modal run does
  SendMessageW(window, WM_CLOSE, 0, 0);
  // The system posts the close as Cancel: time for it to come, if it did.
  EXPECT_FALSE(PumpUntil([&] { return main.dlg.ModalResult() != -1; }, 300));
  EXPECT_TRUE(IsWindowVisible(window));
  EnableWindow(window, TRUE);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return main.dlg.ModalResult() == res::IDCANCEL; }));
}

// The system menu is the window's own, with a separator and the About item at its end; the
// item opens the About box modally over the main window.
TEST(MainWindowWin32, AboutFromTheSystemMenu) {
  testing_support::TempDir dir(testing_support::TempDir::kEnter);
  BoxWatch watch;
  MainWindow main;
  ::HMENU menu = GetSystemMenu(app::Win32Window(main.dlg), FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuState(menu, static_cast<::UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<::UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuItemID(menu, count - 1), app::IDM_ABOUTBOX);
  wchar_t text[64] = {};
  GetMenuStringW(menu, static_cast<::UINT>(count - 1), text, 64, MF_BYPOSITION);
  EXPECT_EQ(platform::win32::Utf8(text), "&About vorn...");

  // The About box's run: seen from a timer inside it, then closed with its OK button.
  static std::string seenCaption;
  static bool ownerDisabled = false;
  static POINT aboutCentre{};
  seenCaption.clear();
  static ::HWND mainWindow;
  mainWindow = app::Win32Window(main.dlg);
  ::UINT_PTR timer = SetTimer(nullptr, 0, 100, [](::HWND, ::UINT, ::UINT_PTR, ::DWORD) {
    ::HWND about = GetActiveWindow();
    if (!about || about == mainWindow) return;
    seenCaption = TextOf(about);
    aboutCentre = CentreOf(about);
    ownerDisabled = !IsWindowEnabled(mainWindow);
    PostMessageW(about, WM_COMMAND, 1, 0);
  });
  SendMessageW(mainWindow, WM_SYSCOMMAND, app::IDM_ABOUTBOX, 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(seenCaption, "About vorn");
  EXPECT_TRUE(SameCentre(aboutCentre, CentreOf(mainWindow)));
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(mainWindow));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  app::InstallWin32Platform();
  return RUN_ALL_TESTS();
}
