// The application's command line, the check for a display before Qt starts, and the
// per-user folder of a start from the menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/start_options.h"
#include "os/os.h"
#include "support/status_text.h"
#include "support/temp_dir.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

// One row of the parser table: args is the command line without the program name, the other fields
// are what ParseStartArgs must report for it. An empty error demands an empty message; any other
// text only has to occur somewhere in the message.
struct ArgsCase {
  std::vector<std::string> args;
  StartCommand command;
  bool desktop;
  std::string platform;
  std::string error;  // a part of it
};

class StartArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(StartArgs, Parse) {
  const ArgsCase& c = GetParam();
  StartOptions options = ParseStartArgs(c.args);
  EXPECT_EQ(options.command, c.command);
  // Checked for refused command lines too: the row with a lone "-platform" expects kBadUsage and
  // still an empty platform.
  EXPECT_EQ(options.desktop, c.desktop);
  EXPECT_EQ(options.platform, c.platform);
  // An empty string is found in any text, so a search alone would let an unexpected message pass
  // in the rows that expect none.
  if (c.error.empty()) {
    EXPECT_EQ(options.error, "");
  } else {
    EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
  }
}

using enum StartCommand;
// The rows have no name generator, so gtest numbers them from 0, and a row put in the middle
// renumbers those after it. The "=" spelling is not general: "-style=fusion" passes,
// "-platform=offscreen" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartArgs,
    testing::Values(
        ArgsCase{{}, kRun, false, "", ""},  // as every start before options existed
        ArgsCase{{"--desktop"}, kRun, true, "", ""}, ArgsCase{{"--help"}, kHelp, false, "", ""},
        ArgsCase{{"-h"}, kHelp, false, "", ""}, ArgsCase{{"--version"}, kVersion, false, "", ""},
        ArgsCase{{"--desktop", "--version"}, kVersion, true, "", ""},
        ArgsCase{{"-V"}, kVersion, false, "", ""},
        // Qt's own options pass, with their values, in either spelling.
        ArgsCase{{"-platform", "offscreen"}, kRun, false, "offscreen", ""},
        ArgsCase{{"--platform", "minimal", "--desktop"}, kRun, true, "minimal", ""},
        ArgsCase{{"-style=fusion", "-reverse", "-style", "windows"}, kRun, false, "", ""},
        ArgsCase{{"--bogus"}, kBadUsage, false, "", "unknown option --bogus"},
        ArgsCase{{"-x"}, kBadUsage, false, "", "unknown option -x"},
        ArgsCase{{"-platform=offscreen"}, kBadUsage, false, "", "unknown option"},
        ArgsCase{{"firmware.bin"}, kBadUsage, false, "", "unexpected argument firmware.bin"},
        ArgsCase{{"-"}, kBadUsage, false, "", "unexpected argument -"},
        ArgsCase{{"-platform"}, kBadUsage, false, "", "-platform needs a value"},
        ArgsCase{{"-qmljsdebugger"}, kBadUsage, false, "", "needs =value"}));

// A terminal of 80 columns shows the help without wrapping it.
TEST(StartUsage, FitsEightyColumns) {
  std::istringstream lines(kVornUsage);
  // getline drops the line break, so a line of exactly 80 characters passes. size() counts bytes,
  // so a character outside ASCII would count more than once.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// A value taken for a Qt option is not read as an option of its own.
TEST(StartArgsValue, TakenWhole) {
  // Were "--help" read as an option here, the command would be kHelp.
  StartOptions options = ParseStartArgs({"-qwindowtitle", "--help"});
  EXPECT_EQ(options.command, kRun);
}

// The first three fields are the values of the environment variables, null for unset; args goes
// through the real parser before the check.
struct DisplayCase {
  const char* display;
  const char* wayland;
  const char* qpa;
  std::vector<std::string> args;
  bool missing;
};

class Display : public testing::TestWithParam<DisplayCase> {};

TEST_P(Display, Missing) {
  const DisplayCase& c = GetParam();
  EXPECT_EQ(DisplayMissing(ParseStartArgs(c.args), c.display, c.wayland, c.qpa), c.missing);
}

// A platform list counts as missing a display only if no entry can do without one: "wayland;xcb"
// is missing, "wayland;offscreen" is not. "-display :1" serves in place of DISPLAY.
INSTANTIATE_TEST_SUITE_P(
    Cases, Display,
    testing::Values(DisplayCase{nullptr, nullptr, nullptr, {}, true},
                    DisplayCase{"", "", "", {}, true},  // set but empty is no display
                    DisplayCase{":0", nullptr, nullptr, {}, false},
                    DisplayCase{nullptr, "wayland-0", nullptr, {}, false},
                    DisplayCase{nullptr, nullptr, "offscreen", {}, false},
                    DisplayCase{nullptr, nullptr, "linuxfb:fb=/dev/fb1", {}, false},
                    DisplayCase{nullptr, nullptr, "xcb", {}, true},
                    DisplayCase{nullptr, nullptr, "wayland;xcb", {}, true},
                    DisplayCase{nullptr, nullptr, "wayland;offscreen", {}, false},
                    DisplayCase{nullptr, nullptr, nullptr, {"-platform", "offscreen"}, false},
                    // the command line wins over the environment, as in Qt
                    DisplayCase{nullptr, nullptr, "offscreen", {"-platform", "xcb"}, true},
                    DisplayCase{nullptr, nullptr, nullptr, {"-display", ":1"}, false}));

TEST(NoDisplayMessage, NamesWhatToDo) {
  const std::string text = kNoDisplayMessage;
  for (const char* part : {"DISPLAY", "WAYLAND_DISPLAY", "vorn-serve"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // Not even a final line break is allowed, so whoever prints the text has to end the line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

struct FolderCase {
  const char* xdg;
  const char* home;
  std::string path;
};

class FolderPath : public testing::TestWithParam<FolderCase> {};

// The two variables as given, none else; null stands for unset.
platform::Environment Variables(const char* xdg, const char* home) {
  // The lambda keeps the pointers, not copies of the text, so both strings must outlive the
  // returned function; the literals in the tables do.
  return [xdg, home](const char* name) -> std::string {
    const char* value = std::string_view(name) == "XDG_CONFIG_HOME" ? xdg
                        : std::string_view(name) == "HOME"          ? home
                                                                    : nullptr;
    // A std::string cannot be made from null, so an unset variable and an empty one look the same
    // to UserFolderPath.
    return value ? value : "";
  };
}

TEST_P(FolderPath, FromEnvironment) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(platform::UserFolderPath(Variables(c.xdg, c.home)), c.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderPath,
                         testing::Values(FolderCase{"/x/config", "/home/u", "/x/config/vorn"},
                                         FolderCase{nullptr, "/home/u", "/home/u/.config/vorn"},
                                         FolderCase{"", "/home/u", "/home/u/.config/vorn"},
                                         // a relative value is to be ignored
                                         FolderCase{"config", "/home/u", "/home/u/.config/vorn"}));

TEST(FolderPathWithoutHome, FallsBackToThePasswordDatabase) {
  const std::string path = platform::UserFolderPath(Variables(nullptr, nullptr));
  // Stops the test here, because front() on an empty string is undefined.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // The home depends on the account running the test, so only the shape of the path is checked.
  EXPECT_TRUE(path.ends_with("/.config/vorn")) << path;
}

// The working folder belongs to the whole process, so it is put back after each test; TearDown
// runs before dir_ is destroyed, so the process has left that folder by then.
class EnterFolder : public testing::Test {
 protected:
  void TearDown() override { fs::current_path(start_); }
  testing_support::TempDir dir_;
  fs::path start_ = fs::current_path();
};

TEST_F(EnterFolder, MakesTheMissingFoldersPrivateAndEntersThem) {
  const fs::path folder = dir_.Path() / "home" / ".config" / "vorn";
  EXPECT_EQ(testing_support::TextOf(platform::EnterUserFolder(folder.string())), "");
  EXPECT_EQ(fs::current_path(), folder);
  // Climbs from vorn through .config to home and stops before dir_, so each of the three new
  // folders is checked.
  for (fs::path p = folder; p != dir_.Path(); p = p.parent_path()) {
    struct stat s {};
    ASSERT_EQ(stat(p.c_str(), &s), 0) << p;
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(s.st_mode & 0777, 0700u) << p;
  }
}

TEST_F(EnterFolder, TakesAnExistingFolderAsItIs) {
  const fs::path folder = dir_.Path() / "vorn";
  fs::create_directory(folder);
  // Set explicitly, since the mode of a new folder depends on the umask; 0755 differs from the
  // 0700 of folders made by EnterUserFolder, so a changed mode would show.
  fs::permissions(folder, fs::perms(0755));
  std::ofstream(folder / "config.ini") << "8\n0\n0\nNone\nCom2\n9600\n1\n";
  EXPECT_EQ(testing_support::TextOf(platform::EnterUserFolder(folder.string())), "");
  EXPECT_EQ(fs::current_path(), folder);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0755));
  // The relative name is looked up in the folder just entered.
  EXPECT_TRUE(fs::exists("config.ini"));
}

TEST_F(EnterFolder, SaysWhyWhenAFileIsInTheWay) {
  // The temporary stream creates an empty file and closes it at once; a path that goes on below a
  // file fails with "Not a directory".
  std::ofstream(dir_.Path() / "config");
  const std::string path = (dir_.Path() / "config" / "vorn").string();
  const std::string error = testing_support::TextOf(platform::EnterUserFolder(path));
  EXPECT_NE(error.find("cannot use the folder"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  // A failed call must leave the process where it was.
  EXPECT_EQ(fs::current_path(), start_);
}

TEST(EnterFolderWithoutPath, SaysThereIsNoHome) {
  EXPECT_NE(testing_support::TextOf(platform::EnterUserFolder("")).find("HOME"), std::string::npos);
}

}  // namespace
}  // namespace vorn::app
