// The demo script as a program, with a stand-in for the application.
#include <gtest/gtest.h>

#include "support/tools_e2e.h"

namespace vorn {
namespace {

using namespace tool_test;

// --- the demo script -------------------------------------------------------------------

// The demo with a stand-in for the application, so that no display is needed: vorn-serve
// in the demo's working directory finds ./COM1 as the application would.
class Demo : public ToolsE2e, public testing::WithParamInterface<bool> {};

TEST_P(Demo, RunsTheTargetAndCleansUp) {
  const bool serves = GetParam();
  const std::string app = Path("app");
  std::ofstream(app) << "#!/bin/sh\n"
                     // No ./COMn link: stop, so no /dev/ttyS* is ever opened.
                     << "for n in 1 2 3 4; do [ -L COM$n ] || exit 9; done\n"
                     << (serves ? kServe +
                                      " --device COM1 --quiet sample.bin || exit $?\n"
                                      // The target stays on the line after its download.
                                      "sleep 0.5; [ -L target-pty ] || exit 8\n"
                                : "")
                     << "exit 0\n";
  chmod(app.c_str(), 0755);
  fs::create_directory(Path("tmp"));
  setenv("VORN_TARGET", kTarget.c_str(), 1);
  setenv("VORN_APP", app.c_str(), 1);
  setenv("TMPDIR", Path("tmp").c_str(), 1);
  ChildProcess demo;
  Start(demo, std::string(VORN_SOURCE_DIR) + "/scripts/demo", "demo", {});
  const int status = demo.Wait(kLimit);
  unsetenv("VORN_TARGET");
  unsetenv("VORN_APP");
  unsetenv("TMPDIR");

  EXPECT_EQ(status, 0) << Out("demo") << Err("demo");
  const std::string out = Out("demo");
  EXPECT_NE(out.find(serves ? "the target received every byte" : "no download was made"),
            std::string::npos)
      << out << Err("demo");
  EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "the demo left its working directory behind";
  // The target it started is gone, not left running.
  const std::size_t at = out.find("(pid ");
  ASSERT_NE(at, std::string::npos) << out;
  const pid_t pid = std::stoi(out.substr(at + 5));
  EXPECT_NE(kill(pid, 0), 0);
}

// Without a display the demo says how to get one before it installs or builds anything.
TEST_F(ToolsE2e, DemoWithoutADisplaySaysHowToGetOne) {
  std::map<std::string, std::string> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VORN_APP"}) {
    if (const char* value = std::getenv(name)) saved[name] = value;
    unsetenv(name);
  }
  ChildProcess demo;
  Start(demo, std::string(VORN_SOURCE_DIR) + "/scripts/demo", "demo", {});
  const int status = demo.Wait(kLimit);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(status, 1);
  EXPECT_NE(Err("demo").find("xvfb-run -a scripts/demo"), std::string::npos) << Err("demo");
}

INSTANTIATE_TEST_SUITE_P(App, Demo, testing::Values(true, false),
                         [](const auto& c) { return c.param ? "Downloads" : "QuitsAtOnce"; });

}  // namespace
}  // namespace vorn
