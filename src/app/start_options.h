#pragma once
// The application's command line: its own few options, and Qt's, which pass through to Qt.

#include <string>
#include <vector>

namespace vorn::app {

enum class StartCommand { kRun, kHelp, kVersion, kBadUsage };

struct StartOptions {
  StartCommand command = StartCommand::kRun;
  bool desktop = false;       // started from the menu: work in the per-user folder
  std::string platform;       // Qt's -platform, when given
  bool displayNamed = false;  // Qt's -display, when given
  std::string error;          // the one-line reason, for kBadUsage
};

extern const char* const kVornUsage;

// args without the program name.
StartOptions ParseStartArgs(const std::vector<std::string>& args);

}  // namespace vorn::app
