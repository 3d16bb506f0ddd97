// vorn-target as a program on a paced line, as many boards in turn, and dropping the line on
// cue: against vorn-serve, and against a small host of the test's own that serves board
// after board and opens the link again when the line hangs up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/line_pacing.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/host_answer.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn {
namespace {

using namespace tool_test;

Bytes Pattern(std::size_t size) {
  return testing_support::BytePattern(size, 7);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Serves file to board after board on the link at path, as a station would: the end of one
// download leaves the line open for the next, and a line that hangs up is opened again once
// the link leads somewhere.
class LinkHost {
 public:
  LinkHost(std::string path, Bytes file)
      : path_(std::move(path)), file_(std::move(file)), thread_([this] { Run(); }) {}
  ~LinkHost() {
    stop_ = true;
    thread_.join();
  }
  int Ends() const { return ends_; }
  int HangUps() const { return hangUps_; }

 private:
  void Run() {
    while (!stop_) {
      const int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      if (Serve(fd)) ++hangUps_;
      close(fd);
    }
  }

  // Until stopped or hung up; true for a hang-up of a line that was served on (a pty being
  // torn down as it was opened does not count).
  bool Serve(int fd) {
    Bytes pending;
    bool served = false;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      std::uint8_t chunk[512];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return served;
      pending.insert(pending.end(), chunk, chunk + n);
      for (;;) {
        pending.erase(pending.begin(), std::find(pending.begin(), pending.end(), 0x02));
        if (pending.size() < 2) break;
        const std::size_t size = pending[1] == 0x02 ? 9 : 3;
        if (pending.size() < size) break;
        const Bytes frame(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
        served = true;
        if (!WriteAll(fd, Answer(frame))) return true;
      }
    }
    return false;
  }

  Bytes Answer(const Bytes& frame) {
    if (frame[1] == 0x0A) ++ends_;
    return testing_support::HostAnswer(frame, file_);
  }

  static bool WriteAll(int fd, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 20);
    }
    return true;
  }

  std::string path_;
  Bytes file_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ends_{0};
  std::atomic<int> hangUps_{0};
  std::thread thread_;
};

class TargetBoards : public testing_support::ToolTest {
 protected:
  // vorn-serve on the target's link, for one board.
  int Serve(const std::string& name) {
    ChildProcess serve;
    Start(serve, kServe, name, {"--quiet", "--device", Path("COM1"), "file.bin"});
    return serve.Wait(kLimit);
  }

  // Waits until the target has said count times that it waits on its link.
  bool WaitForLink(int count) const {
    for (int i = 0; i < 1000; ++i) {
      const std::string err = Err("target");
      int seen = 0;
      for (std::size_t at = err.find("waiting on"); at != std::string::npos;
           at = err.find("waiting on", at + 1)) {
        ++seen;
      }
      if (seen >= count && fs::exists(Path("COM1"))) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(TargetBoards, BoardsInTurnWithAReplugBetweenTwo) {
  const Bytes file = Pattern(5000);
  WriteFile("file.bin", file);
  LinkHost host(Path("COM1"), file);
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--expect", "file.bin", "--block", "1000", "--json", "--boards", "3",
         "--board-gap", "20", "--replug-after", "2", "--replug-gap", "100"});
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");
  const std::vector<std::string> lines = Lines(Out("target"));
  ASSERT_EQ(lines.size(), 3u) << Out("target");
  for (unsigned board = 1; board <= 3; ++board) {
    EXPECT_EQ(lines[board - 1].rfind(
                  "{\"board\":" + std::to_string(board) + ",\"ok\":true,\"bytes\":5000,", 0),
              0u)
        << lines[board - 1];
  }
  EXPECT_NE(Err("target").find("line dropped after board 2"), std::string::npos) << Err("target");
  EXPECT_EQ(host.Ends(), 3);
  // The host saw the line go at the replug, found the new one, and saw it go at the end.
  for (int i = 0; i < 500 && host.HangUps() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host.HangUps(), 2);
  EXPECT_FALSE(fs::exists(Path("COM1")));
}

// SIGTERM between two boards ends the run with the interrupt's status, and the JSON says how
// many boards were done.
TEST_F(TargetBoards, InterruptedBetweenBoardsSaysHowManyWereDone) {
  const Bytes file = Pattern(2000);
  WriteFile("file.bin", file);
  LinkHost host(Path("COM1"), file);
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--expect", "file.bin", "--json", "--boards", "1000", "--board-gap",
         "100"});
  for (int i = 0; i < 1000 && Lines(Out("target")).size() < 3; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  target.Signal(SIGTERM);
  ASSERT_EQ(target.Wait(kLimit), 128 + SIGTERM) << Err("target");
  const std::vector<std::string> lines = Lines(Out("target"));
  ASSERT_GE(lines.size(), 4u) << Out("target");
  std::size_t done = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find("\"ok\":true") != std::string::npos) ++done;
  }
  EXPECT_GE(done, 3u);
  EXPECT_EQ(lines.back(),
            "{\"interrupted\":true,\"boards_done\":" + std::to_string(done) + ",\"boards\":1000}");
}

// vorn-serve serves one board and exits: one run per board, the second on the new pty.
TEST_F(TargetBoards, VornServeServesEachBoardAcrossAReplug) {
  WriteFile("file.bin", Pattern(30000));
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--expect", "file.bin", "--boards", "2", "--replug-after", "1",
         "--replug-gap", "100"});
  ASSERT_TRUE(WaitForLink(1)) << Err("target");
  EXPECT_EQ(Serve("serve1"), 0) << Err("serve1");
  ASSERT_TRUE(WaitForLink(2)) << Err("target");
  EXPECT_EQ(Serve("serve2"), 0) << Err("serve2");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");
  const std::vector<std::string> lines = Lines(Out("target"));
  ASSERT_EQ(lines.size(), 2u) << Out("target");
  EXPECT_EQ(lines[0].rfind("board 1: received 30000 bytes in 8 blocks", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("board 2: received 30000 bytes in 8 blocks", 0), 0u) << lines[1];
}

TEST_F(TargetBoards, HangUpAtDropsTheLineUnderVornServe) {
  WriteFile("file.bin", Pattern(40000));
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--size", "40000", "--hang-up-at", "8192", "--json"});
  ASSERT_TRUE(WaitForLink(1)) << Err("target");
  EXPECT_EQ(Serve("serve"), 4) << Err("serve");  // hung up before the end
  EXPECT_EQ(target.Wait(kLimit), 6) << Err("target");
  EXPECT_NE(Out("target").find("{\"ok\":false,\"bytes\":12288,\"blocks\":3,"), std::string::npos)
      << Out("target");
  EXPECT_NE(Out("target").find("\"error\":\"hung up as asked after the block at offset 8192\""),
            std::string::npos)
      << Out("target");
  EXPECT_FALSE(fs::exists(Path("COM1")));
}

TEST_F(TargetBoards, VornServeCopesWithASkippedRange) {
  WriteFile("file.bin", Pattern(10000));
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--expect", "file.bin", "--skip", "5000:100", "--out", "got.bin"});
  ASSERT_TRUE(WaitForLink(1)) << Err("target");
  EXPECT_EQ(Serve("serve"), 0) << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");
  EXPECT_EQ(Out("target").rfind("received 9900 bytes in 4 blocks", 0), 0u) << Out("target");
  Bytes want = Pattern(10000);
  std::fill(want.begin() + 5000, want.begin() + 5100, 0xFF);
  const std::string got = ReadText(Path("got.bin"));
  EXPECT_TRUE(Bytes(got.begin(), got.end()) == want);
}

// A lower bound only, against a model that leaks time: never faster than the line it models.
TEST_F(TargetBoards, PacedDownloadFromVornServeTakesAtLeastTheModelledTime) {
  WriteFile("file.bin", Pattern(65536));
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "COM1", "--expect", "file.bin", "--json", "--pace", "921600",
         "--request-latency", "1", "--reply-latency", "1"});
  ASSERT_TRUE(WaitForLink(1)) << Err("target");
  EXPECT_EQ(Serve("serve"), 0) << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");
  // The pacing sleeps: a spinning wait would have burnt a core for the second it ran.
  EXPECT_LT(target.CpuSeconds(), 0.5);
  const std::string out = Out("target");
  const std::size_t at = out.find("\"seconds\":");
  ASSERT_NE(at, std::string::npos) << out;
  sim::LinePacing pacing;
  pacing.speed = 921600;
  const auto perBlock = sim::WireTime(pacing, 9) + 1ms + sim::WireTime(pacing, 4096 + 3) + 1ms;
  EXPECT_GE(std::stod(out.substr(at + 10)), std::chrono::duration<double>(16 * perBlock).count())
      << out;
}

}  // namespace
}  // namespace vorn
