// vorn: hands a file to a target device over a serial line.
#include <QApplication>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt/qt_host.h"
#include "app/start_options.h"
#include "app/vorn_app.h"
#include "os/os.h"
#include "os/uucp_lock_posix.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"

namespace {

using namespace vorn::app;

// Exit status for bad usage, a missing display and a per-user folder that cannot be used.
constexpr int kStartFailed = 1;

// Help and version are answered before Qt starts, so that they need no display and touch
// neither config.ini nor a port.
bool AnsweredWithoutWindows(const StartOptions& options, int& status) {
  switch (options.command) {
    case StartCommand::kHelp:
      std::fputs(kVornUsage, stdout);
      status = 0;
      return true;
    case StartCommand::kVersion:
      std::printf("vorn %s\n", VORN_VERSION);
      status = 0;
      return true;
    case StartCommand::kBadUsage:
      std::fprintf(stderr, "vorn: %s\n", options.error.c_str());
      status = kStartFailed;
      return true;
    case StartCommand::kRun:
      break;
  }
  if (DisplayMissing(options, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                     std::getenv("QT_QPA_PLATFORM"))) {
    std::fprintf(stderr, "%s\n", kNoDisplayMessage);
    status = kStartFailed;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  const StartOptions options = ParseStartArgs({argv + 1, argv + argc});
  int status = 0;
  if (AnsweredWithoutWindows(options, status)) return status;
  // Ended by a signal, the window closes no port: the lock files of its devices go here.
  vorn::platform::RemoveLocksOnSignals();

  QApplication application(argc, argv);
  // Its menu entry, by the name it is installed under: its icon on Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral(VORN_APPSTREAM_ID));
  InstallQtPlatform();
  if (options.desktop) {
    const vorn::Status entered = vorn::platform::EnterUserFolder(vorn::platform::UserFolderPath());
    if (!entered) {
      std::fprintf(stderr, "vorn: %s\n", entered.Why().Text().c_str());
      std::string text = entered.Why().Text();
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      vorn::platform::AfxMessageBox(text);
      return kStartFailed;
    }
    // Not the settings folder: the files to download are the user's.
    if (const char* home = std::getenv("HOME")) vorn::platform::SetChooserStartFolder(home);
  }
  CVornApp theApp;
  theApp.InitInstance();
  return 0;
}
