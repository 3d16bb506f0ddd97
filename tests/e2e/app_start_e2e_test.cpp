// The built application started as a user starts it: from a shell in a folder, from the
// menu with --desktop, without a display, and with --help, --version or a bad option.
// Each run has a private home and working folder, and every folder it may work in holds a
// ./COM1 link to a pty, so that no run can fall through to a device of the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "sim/pty_pair.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;

constexpr auto kLimit = 60s;  // only against hanging

// Sets the environment variables for the children started meanwhile; a null value unsets.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class AppStart : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    fs::create_directories(home_);
  }

  // ./COM1 in folder, linked to a pty of this test.
  void LinkCom1(const fs::path& folder) {
    auto& pty = ptys_.emplace_back(std::make_unique<sim::PtyPair>());
    ASSERT_TRUE(pty->Create());
    fs::create_directories(folder);
    fs::create_symlink(pty->NearPath(), folder / "COM1");
  }

  // Starts vorn in the working folder with HOME pointing at the private home.
  void Start(ChildProcess& child, const std::vector<std::string>& args,
             std::map<std::string, const char*> env) {
    env.emplace("HOME", home_.c_str());
    ScopedEnvironment scoped(env);
    std::vector<std::string> argv{VORN_APP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(child.Start(argv, work_.string(), Out(), Err()));
  }

  // Waits until the running program has written its first-run config.ini in folder.
  bool WaitForConfig(const fs::path& folder, ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadText((folder / "config.ini").string()) == kFirstRun) return true;
      std::this_thread::sleep_for(20ms);
    }
    child.Signal(SIGTERM);
    return false;
  }

  // Files and folders under dir, relative to it.
  static std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      names.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Out() const { return dir_.File("vorn.out"); }
  std::string Err() const { return dir_.File("vorn.err"); }

  static constexpr const char* kFirstRun = "8\n0\n0\nNone\nCom1\n115200\n1\n";
  testing_support::TempDir dir_;
  const fs::path work_ = dir_.Path() / "work";
  const fs::path home_ = dir_.Path() / "home";
  std::vector<std::unique_ptr<sim::PtyPair>> ptys_;
};

struct QuickCase {
  const char* name;
  std::vector<std::string> args;
  const char* qpaPlatform;  // null: unset
  int status;
  const char* out;  // a part of standard output, or of standard error when status is 1
};

class AppQuickExit : public AppStart, public testing::WithParamInterface<QuickCase> {};

// Each ends at once, without a display, and leaves no file behind: no config.ini, no
// per-user folder.
TEST_P(AppQuickExit, TouchesNothing) {
  const QuickCase& c = GetParam();
  LinkCom1(work_);
  ChildProcess child;
  Start(child, c.args,
        {{"DISPLAY", nullptr},
         {"WAYLAND_DISPLAY", nullptr},
         {"QT_QPA_PLATFORM", c.qpaPlatform},
         {"XDG_CONFIG_HOME", nullptr}});
  ASSERT_EQ(child.Wait(kLimit), c.status) << ReadText(Err());
  const std::string out = ReadText(Out()), err = ReadText(Err());
  if (c.status == 0) {
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(c.out), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // one line
  }
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"COM1"});
  EXPECT_EQ(Entries(home_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppQuickExit,
    testing::Values(
        QuickCase{"Help", {"--help"}, nullptr, 0, "Usage: vorn"},
        QuickCase{"HelpFromTheMenu", {"--desktop", "--help"}, nullptr, 0, "--desktop"},
        QuickCase{"Version", {"--version"}, nullptr, 0, "vorn " VORN_VERSION "\n"},
        QuickCase{"UnknownOption", {"--bogus"}, "offscreen", 1, "vorn: unknown option --bogus"},
        QuickCase{"Argument", {"firmware.bin"}, "offscreen", 1, "unexpected argument"},
        QuickCase{"NoDisplay", {}, nullptr, 1, "neither DISPLAY nor WAYLAND_DISPLAY"},
        QuickCase{"NoDisplayFromTheMenu", {"--desktop"}, nullptr, 1, "vorn-serve"},
        QuickCase{"NoDisplayForX", {}, "xcb", 1, "neither DISPLAY nor WAYLAND_DISPLAY"}),
    [](const testing::TestParamInfo<QuickCase>& c) { return c.param.name; });

struct ShellCase {
  const char* name;
  std::vector<std::string> args;
  const char* qpaPlatform;
};

class AppFromAShell : public AppStart, public testing::WithParamInterface<ShellCase> {};

// From a shell: the working directory, exactly as before --desktop existed.
TEST_P(AppFromAShell, WorksInTheCurrentFolder) {
  LinkCom1(work_);
  LinkCom1(home_ / ".config" / "vorn");
  ChildProcess child;
  Start(child, GetParam().args,
        {{"QT_QPA_PLATFORM", GetParam().qpaPlatform},
         {"DISPLAY", nullptr},
         {"WAYLAND_DISPLAY", nullptr},
         {"XDG_CONFIG_HOME", nullptr}});
  ASSERT_TRUE(WaitForConfig(work_, child)) << ReadText(Err());
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kLimit), 128 + SIGTERM) << "it ended on its own: " << ReadText(Err());
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"COM1", "config.ini"}));
  EXPECT_FALSE(fs::exists(home_ / ".config" / "vorn" / "config.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFromAShell,
    testing::Values(ShellCase{"Offscreen", {}, "offscreen"},
                    // Qt's own option reaches Qt, and counts for the display check
                    ShellCase{"PlatformOption", {"-platform", "offscreen"}, nullptr}),
    [](const testing::TestParamInfo<ShellCase>& c) { return c.param.name; });

struct MenuCase {
  const char* name;
  bool xdgSet;
};

class AppFromTheMenu : public AppStart, public testing::WithParamInterface<MenuCase> {};

// From the menu: the per-user folder, wherever the launcher started it.
TEST_P(AppFromTheMenu, WorksInThePerUserFolder) {
  const fs::path xdg = dir_.Path() / "xdg";
  const fs::path folder = GetParam().xdgSet ? xdg / "vorn" : home_ / ".config" / "vorn";
  LinkCom1(folder);
  LinkCom1(work_);
  ChildProcess child;
  Start(child, {"--desktop"},
        {{"QT_QPA_PLATFORM", "offscreen"},
         {"XDG_CONFIG_HOME", GetParam().xdgSet ? xdg.c_str() : nullptr}});
  ASSERT_TRUE(WaitForConfig(folder, child)) << ReadText(Err());
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kLimit), 128 + SIGTERM) << "it ended on its own: " << ReadText(Err());
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"COM1", "config.ini"}));
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"COM1"});
}

INSTANTIATE_TEST_SUITE_P(Cases, AppFromTheMenu,
                         testing::Values(MenuCase{"XdgConfigHome", true},
                                         MenuCase{"HomeConfig", false}),
                         [](const testing::TestParamInfo<MenuCase>& c) { return c.param.name; });

// A per-user folder that cannot be made: said on standard error, status 1, nothing opened.
TEST_F(AppStart, FromTheMenuWithAnUnusableFolderSaysWhy) {
  LinkCom1(work_);
  const fs::path blocker = dir_.Path() / "xdg";
  std::ofstream(blocker.string()) << "a file, not a folder\n";
  ChildProcess child;
  // The box it shows as well is dismissed by nobody offscreen: the test ends the program.
  Start(child, {"--desktop"},
        {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", blocker.c_str()}});
  std::string err;
  for (int i = 0; i < 3000 && err.find("cannot use") == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    err = ReadText(Err());
  }
  child.Signal(SIGTERM);
  child.Wait(kLimit);
  EXPECT_NE(err.find("vorn: cannot use the folder " + blocker.string() + "/vorn"),
            std::string::npos)
      << err;
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"COM1"});
}

}  // namespace
}  // namespace vorn
