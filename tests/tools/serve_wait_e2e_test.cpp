// vorn-serve --wait as a program: a device that appears later, one that hangs up and comes
// back under another node behind the same link, and an interrupt while nothing is there.
// Every device is a pty behind a link in the test's own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/pty_pair.h"
#include "sim/target.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn {
namespace {

using namespace tool_test;

Bytes Pattern(std::size_t size) {
  return testing_support::BytePattern(size, 7);
}

class ServeWait : public testing_support::ToolTest {
 protected:
  ServeWait() {
    std::ofstream(Path("file.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file_.data()),
               static_cast<std::streamsize>(file_.size()));
  }

  // Waits until the program has said text on its standard error.
  bool Said(const std::string& name, const std::string& text) const {
    for (int i = 0; i < 3000; ++i) {
      if (Err(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Plays the target on pty: probes until vorn-serve answers, then asks for the blocks from
  // offset up to end into got.
  static void ReadBlocks(const sim::PtyPair& pty, std::uint32_t offset, std::uint32_t end,
                         Bytes& got) {
    sim::Target link(pty.Far());
    Status answered = link.Probe(200ms);
    for (int i = 1; i < 250 && !answered; ++i) answered = link.Probe(200ms);
    ASSERT_TRUE(answered) << TextOf(answered);
    link.DropUntilQuiet(200ms);  // a late answer to an earlier probe
    for (Bytes block; offset < end; offset += 4096) {
      const Status read = link.ReadBlock(offset, 4096, block, 5s);
      ASSERT_TRUE(read) << TextOf(read);
      got.insert(got.end(), block.begin(), block.end());
    }
  }

  const Bytes file_ = Pattern(40 * 4096);
};

TEST_F(ServeWait, ServesADeviceThatAppearsLaterWithoutSpinning) {
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--wait", "--device", Path("line"), "file.bin"});
  ASSERT_TRUE(Said("serve", "waiting for " + Path("line") + " to appear")) << Err("serve");
  std::this_thread::sleep_for(1500ms);  // a slow check or two with nothing there
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "line", "--expect", "file.bin", "--out", "got.bin"});
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_EQ(target.Wait(kLimit), 0) << Err("target");
  const std::string got = ReadText(Path("got.bin"));
  EXPECT_EQ(Bytes(got.begin(), got.end()), file_);
  EXPECT_NE(Err("serve").find(Path("line") + " (now /dev/pts/"), std::string::npos) << Err("serve");
  // A spinning wait would have burnt a core for as long as it waited.
  EXPECT_LT(serve.CpuSeconds(), 0.5);
}

// The adapter is unplugged mid-download and comes back under another node: the download
// goes on where the target takes it up, through the same link.
TEST_F(ServeWait, FollowsTheLinkToANewPtyAfterAHangUpAndFinishes) {
  sim::PtyPair before, after;
  ASSERT_TRUE(before.Create());
  LinkTo("adapter", before.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--wait", "--device", Path("adapter"), "file.bin"});
  Bytes got;
  ReadBlocks(before, 0, 16 * 4096, got);
  before.CloseFar();
  before.CloseNear();
  ASSERT_TRUE(Said("serve", Path("adapter") + " hung up; waiting for it to come back"))
      << Err("serve");
  ASSERT_TRUE(after.Create());
  LinkTo("adapter", after.NearPath());
  // The target asks again for the eight blocks before the hang-up: they are sent twice.
  got.resize(8 * 4096);
  ReadBlocks(after, 8 * 4096, static_cast<std::uint32_t>(file_.size()), got);
  ASSERT_TRUE(sim::Target(after.Far()).SendEnd());
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_EQ(got, file_);
  EXPECT_NE(Err("serve").find(Path("adapter") + " (now " + after.NearPath() +
                              ") is back; serving goes on\n"),
            std::string::npos)
      << Err("serve");
  // Both figures, not "served 196608/163840 bytes".
  EXPECT_NE(Err("serve").find("served 163840 of 163840 bytes covered, 196608 sent, in "),
            std::string::npos)
      << Err("serve");
  EXPECT_LT(serve.CpuSeconds(), 1.0);
}

TEST_F(ServeWait, InterruptWhileWaitingExits130) {
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--wait", "--device", Path("line"), "file.bin"});
  ASSERT_TRUE(Said("serve", "to appear")) << Err("serve");
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(kLimit), 130);
  EXPECT_NE(Err("serve").find("vorn-serve: interrupted\n"), std::string::npos) << Err("serve");
}

// Without --wait a hang-up still ends the download at once with its own status.
TEST_F(ServeWait, WithoutWaitAHangUpExitsFour) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  LinkTo("adapter", pty.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("adapter"), "file.bin"});
  Bytes got;
  ReadBlocks(pty, 0, 4096, got);
  pty.CloseFar();
  pty.CloseNear();
  EXPECT_EQ(serve.Wait(kLimit), 4) << Err("serve");
  EXPECT_EQ(Err("serve").find("waiting"), std::string::npos) << Err("serve");
}

}  // namespace
}  // namespace vorn
