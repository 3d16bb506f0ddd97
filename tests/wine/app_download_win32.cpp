// One whole download through the Win32 windows: config.ini names the test's port as a user
// types it (Com12 for COM12, the prefix's pty), the main window comes up connected on it, the
// Download button is clicked with a file whose name is not ASCII chosen through the
// chooser's seam, and the run of the Download dialog ends when the target has it all. The
// peer checks every byte.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/vorn_dlg.h"
#include "app/win32/dialog_host_win32.h"
#include "app/win32/win32_host.h"
#include "os/os.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"

using namespace vorn;

// The file app-download-run makes: a name in three scripts.
constexpr char kFileName[] =
    "pr\xC3\xBC"
    "fung-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin";

int main() {
  const char* port = std::getenv("VORN_TEST_PORT");
  if (!port || std::string(port).rfind("COM", 0) != 0) {
    std::fprintf(stderr, "app_download_win32: VORN_TEST_PORT is not set to a COMn\n");
    return 2;
  }
  // The port text as the Port Setting dialog would save it: Com12, not COM1 and a 2.
  std::ofstream("config.ini") << "8\n0\n0\nNone\nCom" << (port + 3) << "\n115200\n1\n";
  const std::filesystem::path path = std::filesystem::absolute(platform::PathOf(kFileName));
  const std::string file = platform::Utf8Of(path);
  const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(path));
  app::InstallWin32Platform();
  platform::SetFileChooser([file](const platform::OpenFileRequest&) { return file; });

  int status = 0;
  {
    app::CVornDlg dlg;  // the system's driver: only the prefix's COM12 exists
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
    if (dlg.m_Connected != 1) {
      std::fprintf(stderr, "app_download_win32: the main window did not connect to %s\n", port);
      status = 1;
    } else {
      // Returns when the Download dialog's run has ended.
      SendMessageW(app::Win32Window(dlg), WM_COMMAND, MAKEWPARAM(res::IDC_DOWNLOAD, BN_CLICKED), 0);
      std::printf("app_download_win32: the Download dialog of %u bytes closed by itself\n", size);
    }
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
  return status;
}
