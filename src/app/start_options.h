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

// Whether Qt would find no display to open: without one it aborts with a plugin message.
extern const char* const kNoDisplayMessage;

// The environment values may be null. A platform that needs none (offscreen, as the
// tests use, or a framebuffer) counts as a display.
bool DisplayMissing(const StartOptions& options, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform);

}  // namespace vorn::app
