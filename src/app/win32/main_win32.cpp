// vorn: hands a file to a target device over a serial line.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/start_options.h"
#include "app/vorn_app.h"
#include "app/win32/win32_host.h"
#include "os/os.h"
#include "runtime/message_box.h"

namespace {

using namespace vorn::app;

// The help as a Windows user reads it: Windows' ports and folders.
constexpr char kVornUsageWindows[] =
    "Usage: vorn [--desktop]\n"
    "Hands a file to a target device over a serial line: the window connects the port set in\n"
    "config.ini and, during a download, answers the target's requests from the chosen file.\n"
    "config.ini is kept in the working folder. Its port is COM1, COM2, ... (COM10 and above\n"
    "too), or a name in the device namespace such as \\\\.\\COM12.\n"
    "\n"
    "  --desktop    work in the per-user folder %APPDATA%\\vorn, made when missing; a shortcut\n"
    "               that starts vorn this way keeps config.ini out of the program's folder\n"
    "  --help, --version\n"
    "\n"
    "Without windows, vorn-serve.exe serves a file from the command line.\n";

// vorn.exe is a windows program, which the system starts without a console: its text goes
// where the user started it. Output sent to a file or a pipe goes there; else into the
// console of the command prompt that started it; else into a box.
void Tell(const std::string& text, bool error) {
  ::HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  const ::DWORD type = given && given != INVALID_HANDLE_VALUE ? GetFileType(given) : 0;
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
    std::FILE* stream = error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return;
  }
  // A process that has its parent's console already (Wine gives it one) cannot attach again:
  // access denied, and the console it has is the one to write to.
  const bool attached = AttachConsole(ATTACH_PARENT_PROCESS);
  if (attached || GetLastError() == ERROR_ACCESS_DENIED) {
    ::HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ::DWORD written = 0;
    bool told = false;
    if (console != INVALID_HANDLE_VALUE) {
      const std::wstring wide = vorn::platform::win32::Utf16("\n" + text);
      told = WriteConsoleW(console, wide.data(), static_cast<::DWORD>(wide.size()), &written,
                           nullptr) != 0;
      CloseHandle(console);
    }
    if (attached) FreeConsole();
    if (told) return;
  }
  MessageBoxW(nullptr, vorn::platform::win32::Utf16(text).c_str(),
              vorn::platform::win32::Utf16(ProgramName()).c_str(),
              MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments = vorn::platform::ProgramArguments(argc, argv);
  const StartOptions options = ParseStartArgs(arguments);
  switch (options.command) {
    case StartCommand::kHelp:
      Tell(kVornUsageWindows, false);
      return 0;
    case StartCommand::kVersion:
      Tell(std::string("vorn ") + VORN_VERSION + "\n", false);
      return 0;
    case StartCommand::kBadUsage:
      Tell("vorn: " + options.error + "\n", true);
      return 1;
    case StartCommand::kRun:
      break;
  }
  InstallWin32Platform();
  if (options.desktop) {
    const vorn::Status entered = vorn::platform::EnterUserFolder(vorn::platform::UserFolderPath());
    if (!entered) {
      std::string error = entered.Why().Text();
      error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
      vorn::platform::AfxMessageBox(error);
      return 1;
    }
  }
  CVornApp theApp;
  theApp.InitInstance();
  return 0;
}
