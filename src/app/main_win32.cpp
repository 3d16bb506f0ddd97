// vorn: hands a file to a target device over a serial line.
#include <cstdio>
#include <string>
#include <vector>

#include "app/start_options.h"
#include "app/vorn_app.h"
#include "app/win32_platform.h"

int main(int argc, char* argv[]) {
  using namespace vorn::app;
  // Leaves out argv[0], the program's name, so only the arguments proper are parsed.
  const StartOptions options = ParseStartArgs({argv + 1, argv + argc});
  switch (options.command) {
    case StartCommand::kHelp:
      std::fputs(kVornUsage, stdout);
      return 0;
    case StartCommand::kVersion:
      std::printf("vorn %s\n", VORN_VERSION);
      return 0;
    case StartCommand::kBadUsage:
      std::fprintf(stderr, "vorn: %s\n", options.error.c_str());
      return 1;
    case StartCommand::kRun:
      break;
  }
  // Comes before the application object is made, and only for kRun: help, version and usage errors
  // have returned by now without installing the platform.
  InstallWin32Platform();
  CVornApp theApp;
  theApp.InitInstance();
  return 0;
}
