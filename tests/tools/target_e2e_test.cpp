// vorn-target as a program: what it checks of a download vorn-serve makes, and on its own.
#include <gtest/gtest.h>

#include "support/tools_e2e.h"

namespace vorn {
namespace {

using namespace tool_test;

// --- vorn-target checks what vorn-serve serves ------------------------------------------

TEST_F(ToolsE2e, TargetReportsBytesThatDifferFromTheExpectedFile) {
  Bytes file = Pattern(10000);
  WriteFile("served.bin", file);
  file[7777] ^= 0x40;
  WriteFile("expected.bin", file);
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--probe-until-answered", "--expect", "expected.bin", "--json"});
  ASSERT_TRUE(WaitForPath("COM1"));
  EXPECT_EQ(Run(kServe, "serve", {"--quiet", "--device", Path("COM1"), "served.bin"}), 0)
      << Err("serve");
  EXPECT_EQ(target.Wait(kLimit), 5);
  EXPECT_NE(Out("target").find("\"mismatches\":1"), std::string::npos) << Out("target");
  EXPECT_NE(Err("target").find("offset 7777"), std::string::npos) << Err("target");
  EXPECT_EQ(Err("serve"), "");  // --quiet: not even the summary
}

// --- vorn-target on its own -------------------------------------------------------------

// With the target's own link the host comes later, and may drop what comes before it
// serves, as the application does until Download: the target keeps probing until answered.
TEST_F(ToolsE2e, TargetOnItsLinkProbesUntilAHostStartedLaterAnswers) {
  const Bytes file = Pattern(20000);
  WriteFile("file.bin", file);
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "./COM1", "--expect", "file.bin", "--timeout", "0.3", "--json"});
  ASSERT_TRUE(WaitForPath("COM1"));
  {
    // A host that opens the line and drops what it reads, as vorn does while no download
    // runs, for well past the time-out of a single probe.
    const int host = open(Path("COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(host, 0);
    EXPECT_GT(DropFor(host, 1500ms), 0u) << "no probes came";
    close(host);
  }
  EXPECT_EQ(Run(kServe, "serve", {"--quiet", "--device", Path("COM1"), "file.bin"}), 0)
      << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");
  EXPECT_NE(Out("target").find("\"ok\":true,\"bytes\":20000,"), std::string::npos) << Out("target");
}

TEST_F(ToolsE2e, TargetUsageErrorsExitOne) {
  EXPECT_EQ(Run(kTarget, "target", {"--size", "10"}), 1);
  EXPECT_NE(Err("target").find("give either --device or --pty-link"), std::string::npos);
  EXPECT_EQ(Run(kTarget, "target", {"--pty-link", "x"}), 1);
  EXPECT_EQ(Run(kTarget, "target", {"--pty-link", "x", "--size", "1", "--block", "0"}), 1);
  EXPECT_EQ(Run(kTarget, "target", {"--pty-link", "x", "--size", "1", "--block", "65536"}), 1);
}

TEST_F(ToolsE2e, TargetDoesNotReplaceAFileWithItsLink) {
  WriteFile("COM1", Pattern(3));
  EXPECT_EQ(Run(kTarget, "target", {"--pty-link", "COM1", "--size", "10"}), 2);
  EXPECT_EQ(ReadBytes("COM1"), Pattern(3));
}

TEST_F(ToolsE2e, TargetInterruptedRemovesItsLinkAndExitsWith128PlusTheSignal) {
  ChildProcess target;
  Start(target, kTarget, "target", {"--pty-link", "COM1", "--probe-until-answered", "--size", "9"});
  ASSERT_TRUE(WaitForPath("COM1"));
  std::this_thread::sleep_for(300ms);  // a probe or two unanswered
  target.Signal(SIGINT);
  EXPECT_EQ(target.Wait(kLimit), 130);
  EXPECT_FALSE(fs::exists(Path("COM1")));

  ChildProcess terminated;
  Start(terminated, kTarget, "target",
        {"--pty-link", "COM1", "--probe-until-answered", "--size", "9"});
  ASSERT_TRUE(WaitForPath("COM1"));
  terminated.Signal(SIGTERM);
  EXPECT_EQ(terminated.Wait(kLimit), 143);
  EXPECT_FALSE(fs::exists(Path("COM1")));
}

TEST_F(ToolsE2e, TargetWithoutAHostTimesOutWithExitFour) {
  EXPECT_EQ(Run(kTarget, "target",
                {"--pty-link", "COM1", "--probe-once", "--size", "9", "--timeout", "0.2"}),
            4);
  EXPECT_NE(Err("target").find("probe: no reply in time"), std::string::npos) << Err("target");
}

}  // namespace
}  // namespace vorn
