// One whole download through the Win32 windows: the main window comes up on the test's port
// (its COM1 led to VORN_TEST_PORT, the prefix's pty), the Download button is clicked with
// file.bin chosen, and the run of the Download dialog ends when the target has it all. The
// peer checks every byte.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/dialog_host_win32.h"
#include "app/vorn_dlg.h"
#include "app/win32_platform.h"
#include "platform/file_chooser.h"
#include "platform/thread.h"
#include "res/resource_ids.h"

using namespace vorn;

namespace {

// COM1, the port the main window opens, is the test's port here; only it is ever opened.
class TestPortDriver final : public platform::SerialDriver {
 public:
  explicit TestPortDriver(std::string port) : port_(std::move(port)) {}
  std::unique_ptr<platform::SerialDevice> Open(const std::string& name, int* error) override {
    if (name != "COM1") {
      if (error) *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    return platform::SystemSerialDriver().Open(port_, error);
  }

 private:
  std::string port_;
};

}  // namespace

int main() {
  const char* port = std::getenv("VORN_TEST_PORT");
  if (!port) {
    std::fprintf(stderr, "app_download_win32: VORN_TEST_PORT is not set\n");
    return 2;
  }
  const std::string file = std::filesystem::absolute("file.bin").string();
  const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(file));
  app::InstallWin32Platform();
  platform::SetFileChooser([file](const platform::OpenFileRequest&) { return file; });

  TestPortDriver driver(port);
  int status = 0;
  {
    app::CVornDlg dlg(driver, platform::DefaultThreadStarter());
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
    if (dlg.m_Connected != 1) {
      std::fprintf(stderr, "app_download_win32: the main window did not connect\n");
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
