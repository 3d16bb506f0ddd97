// The application's command line.
#include "app/start_options.h"

#include <map>
#include <string>
#include <string_view>

namespace vorn::app {

const char* const kVornUsage =
    "Usage: vorn [--desktop]\n"
    "Hands a file to a target device over a serial line: the window connects the port\n"
    "set in config.ini and, during a download, answers the target's requests from the\n"
    "chosen file. config.ini and the COMn links (./COMn, else /dev/ttyS(n-1)) are\n"
    "kept in the working directory; a port that is an absolute path, such as\n"
    "/dev/ttyUSB0, is opened as it is.\n"
    "\n"
    "  --desktop        work in the per-user folder $XDG_CONFIG_HOME/vorn\n"
    "                   (~/.config/vorn when XDG_CONFIG_HOME is not set), made when\n"
    "                   missing; the menu entry starts vorn this way\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are passed on to Qt. Without a\n"
    "display, vorn-serve serves a file from the command line.\n";

namespace {

// Qt's options, which QApplication takes out of the command line itself.
struct QtOption {
  bool nextValue;    // -name value
  bool inlineValue;  // -name=value
};

// Keys have a single dash, the form ParseStartArgs reduces names to before looking them up. An
// entry with both flags false is a plain switch that takes no value.
const std::map<std::string, QtOption>& QtOptions() {
  static const std::map<std::string, QtOption> options = {
      {"-platform", {true, false}},
      {"-platformpluginpath", {true, false}},
      {"-platformtheme", {true, false}},
      {"-plugin", {true, false}},
      {"-qwindowgeometry", {true, false}},
      {"-qwindowicon", {true, false}},
      {"-qwindowtitle", {true, false}},
      {"-session", {true, false}},
      {"-display", {true, false}},
      {"-geometry", {true, false}},
      {"-style", {true, true}},
      {"-stylesheet", {true, true}},
      {"-qmljsdebugger", {false, true}},
      {"-reverse", {false, false}},
      {"-widgetcount", {false, false}},
      {"-nograb", {false, false}},
      {"-dograb", {false, false}},
  };
  return options;
}

// Starts from fresh options, so whatever was parsed before the faulty argument is dropped.
StartOptions Bad(std::string error) {
  StartOptions options;
  options.command = StartCommand::kBadUsage;
  options.error = std::move(error) + " (vorn --help lists the options)";
  return options;
}

}  // namespace

// Reads left to right, and the first help, version or error decides: "--help --bogus" gives help,
// "--bogus --help" gives bad usage. Qt's options are only checked and noted here; args stays
// unchanged.
StartOptions ParseStartArgs(const std::vector<std::string>& args) {
  StartOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.command = StartCommand::kHelp;
      return options;  // asked for help: the rest does not matter
    }
    if (arg == "--version" || arg == "-V") {
      options.command = StartCommand::kVersion;
      return options;
    }
    if (arg == "--desktop") {
      options.desktop = true;
      continue;
    }
    // Turns away plain words, an empty argument and a lone dash.
    if (arg.size() < 2 || arg[0] != '-') return Bad("unexpected argument " + arg);
    // Qt reads its options with one dash or two.
    std::string name = arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
    // "--style=fusion" has become "-style=fusion" here: the equals sign is at 6, and the cut
    // leaves "-style". Without one, npos keeps the whole name.
    const std::size_t equals = name.find('=');
    const bool inlineValue = equals != std::string::npos;
    name = name.substr(0, equals);
    auto qt = QtOptions().find(name);
    // A known name is still refused when it does not take the inline form, as in "-platform=xcb".
    if (qt == QtOptions().end() || (inlineValue && !qt->second.inlineValue)) {
      return Bad("unknown option " + arg);
    }
    std::string value;
    if (inlineValue) {
      // Cut from arg, since name has already lost its value. Only the first equals sign divides,
      // so later ones stay in the value.
      value = arg.substr(arg.find('=') + 1);
    } else if (qt->second.nextValue) {
      if (i + 1 == args.size()) return Bad(arg + " needs a value");
      // Steps over the value so that the loop does not read it as an argument. It is taken
      // whatever it looks like, even "--help".
      value = args[++i];
    } else if (qt->second.inlineValue) {
      // Reached by an option with only the inline form, such as a bare "-qmljsdebugger".
      return Bad(arg + " needs =value");
    }
    // Only these two matter to DisplayMissing. A repeated -platform overwrites the earlier one,
    // and the value of -display is not kept.
    if (name == "-platform") options.platform = value;
    if (name == "-display") options.displayNamed = true;
  }
  return options;
}

const char* const kNoDisplayMessage =
    "vorn: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; vorn opens windows in a "
    "desktop session, and vorn-serve serves a file without one";

namespace {

// A variable set to nothing counts as unset, like a null one.
bool Set(const char* value) {
  return value != nullptr && *value != '\0';
}

// A platform list such as "wayland;xcb", each entry perhaps with ":arguments"; Qt tries
// them in turn, so one entry that needs no window system is enough.
bool NeedsWindowSystem(std::string_view platforms) {
  if (platforms.empty()) return true;  // Qt's default: xcb or wayland
  while (!platforms.empty()) {
    const std::size_t end = platforms.find(';');
    std::string_view entry = platforms.substr(0, end);
    entry = entry.substr(0, entry.find(':'));
    // Compares prefixes, so "wayland-egl" counts as wayland. With "xcb;offscreen" the first entry
    // passes and the second returns false. Empty entries are skipped and decide nothing.
    if (!entry.empty() && entry.rfind("xcb", 0) != 0 && entry.rfind("wayland", 0) != 0) {
      return false;
    }
    if (end == std::string_view::npos) break;
    // Drops the entry and its semicolon; after a trailing semicolon nothing is left and the loop
    // ends.
    platforms.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

bool DisplayMissing(const StartOptions& options, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform) {
  // The command line's -platform wins over the environment, as in Qt.
  const std::string platforms =
      !options.platform.empty() ? options.platform : (qpaPlatform ? qpaPlatform : "");
  if (!NeedsWindowSystem(platforms)) return false;
  // Any one of the three is enough. They are only seen to be given; no connection to the display
  // is tried.
  return !Set(display) && !Set(waylandDisplay) && !options.displayNamed;
}

}  // namespace vorn::app
