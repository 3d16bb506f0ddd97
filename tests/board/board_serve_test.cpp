// vorn-serve and the emulated board: QEMU's LM3S6965 with its PL011 UART on a pty, the
// board's loader fetching the image in blocks, checking it and running it. The image says
// what it is over semihosting; the run's exit status says how the check went.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/sha256.h"
#include "qemu_board.h"
#include "support/tool_test.h"
#include "tools/json_value.h"
#include "vorn_image.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using boardtest::QemuBoard;
using testing_support::ChildProcess;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kLimit = 60s;  // only against hanging
const std::string kServe = VORN_SERVE_PATH;

class BoardServe : public testing_support::ToolTest {
 protected:
  void SetUp() override {
    image_ = boardtest::ReadBytes(VORN_BOARD_IMAGE);
    ASSERT_GT(image_.size(), VORN_IMAGE_HEADER_SIZE) << VORN_BOARD_IMAGE;
  }

  void StartBoard(QemuBoard& board, const std::string& name, int block) {
    std::string error;
    ASSERT_TRUE(board.Start(dir_, name, block, error)) << error;
    board.LinkAs(Path("line"));
  }

  // The JSON records of the log, one a line.
  std::vector<testing_support::JsonValue> Records() const {
    std::vector<testing_support::JsonValue> records;
    std::ifstream in(Path("log.jsonl"));
    for (std::string line; std::getline(in, line);) {
      auto record = testing_support::ParseJson(line);
      EXPECT_TRUE(record) << line;
      if (record) records.push_back(*record);
    }
    return records;
  }

  bool LogHas(const std::string& event) const {
    for (const auto& r : Records()) {
      if (r.Has("event") && r["event"].text == event) return true;
    }
    return false;
  }

  Bytes image_;
};

class BlockSize : public BoardServe, public testing::WithParamInterface<int> {};

TEST_P(BlockSize, TheBoardLoadsChecksAndRunsTheImage) {
  WriteFile("image.vorn", image_);
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(StartBoard(board, "qemu", GetParam()));
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("line"), "--require-complete", "image.vorn"});
  EXPECT_EQ(board.Wait(kLimit), 0) << board.Output();
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_EQ(board.ImageLine(), boardtest::ExpectedImageLine(image_)) << board.Output();
}

INSTANTIATE_TEST_SUITE_P(Board, BlockSize, testing::Values(64, 100, 512, 1024, 4096),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Block" + std::to_string(p.param);
                         });

struct RefusedCase {
  std::string name;
  void (*spoil)(Bytes& image);
  int status;  // 10 + the loader's status
};

// The loader refuses the image, ends the download all the same, and the board says why.
class Refused : public BoardServe, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, TheBoardEndsWithTheReason) {
  Bytes spoilt = image_;
  GetParam().spoil(spoilt);
  WriteFile("image.vorn", spoilt);
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(StartBoard(board, "qemu", 1024));
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("line"), "image.vorn"});
  EXPECT_EQ(board.Wait(kLimit), GetParam().status) << board.Output();
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_EQ(board.ImageLine(), "");
}

// A header whose fields are right in themselves but place the payload over the loader.
void OverTheLoader(Bytes& image) {
  vorn_image_make(image.data(), image.data() + VORN_IMAGE_HEADER_SIZE,
                  static_cast<std::uint32_t>(image.size() - VORN_IMAGE_HEADER_SIZE), 0x20000000u,
                  0x20000001u);
}

INSTANTIATE_TEST_SUITE_P(
    Board, Refused,
    testing::Values(RefusedCase{"DamagedPayload",
                                [](Bytes& i) { i[VORN_IMAGE_HEADER_SIZE + 99] ^= 1; }, 15},
                    RefusedCase{"NotAnImage", [](Bytes& i) { i[0] = 'X'; }, 13},
                    RefusedCase{"DamagedHeader", [](Bytes& i) { i[5] ^= 0x40; }, 13},
                    RefusedCase{"OverTheLoader", OverTheLoader, 14}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

// The board goes away in the middle of the download: vorn-serve ends with its hang-up
// status.
TEST_F(BoardServe, QemuKilledMidDownloadIsAHangUp) {
  WriteFile("image.vorn", image_);
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(StartBoard(board, "qemu", 64));
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("line"), "--log", "log.jsonl", "image.vorn"});
  for (int i = 0; i < 5000 && !LogHas("started"); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(LogHas("started")) << Err("serve") << board.Output();
  board.Kill();
  EXPECT_EQ(serve.Wait(kLimit), 4) << Err("serve");
  EXPECT_NE(Err("serve").find("hung up"), std::string::npos) << Err("serve");
}

// A station serves board after board on one link; each board is a new QEMU with a new pty,
// and the link is pointed at it as a by-id link would be.
TEST_F(BoardServe, StationServesFiveBoardsInTurn) {
  WriteFile("image.vorn", image_);
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--station", "--device", Path("line"), "--log", "log.jsonl", "image.vorn"});
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("board " + std::to_string(n));
    QemuBoard board;
    ASSERT_NO_FATAL_FAILURE(StartBoard(board, "qemu" + std::to_string(n), 1024));
    ASSERT_EQ(board.Wait(kLimit), 0) << board.Output() << Err("serve");
    EXPECT_EQ(board.ImageLine(), boardtest::ExpectedImageLine(image_));
  }
  const std::string done = Path("line") + ": download 5 done";
  for (int i = 0; i < 1000 && Err("serve").find(done) == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_NE(Err("serve").find(": 5 downloads ok, 0 failed"), std::string::npos) << Err("serve");

  const std::string sha = tools::Sha256Hex(image_.data(), image_.size());
  int ended = 0;
  for (const auto& r : Records()) {
    if (r["event"].text != "ended") continue;
    ++ended;
    EXPECT_EQ(r["sha256"].text, sha);
    EXPECT_EQ(r["result"].text, "ok");
    EXPECT_EQ(r["download"].text, std::to_string(ended));
  }
  EXPECT_EQ(ended, 5);
}

// scripts/demo board with a stand-in for the application, so that no display is needed:
// vorn-serve in the demo's working directory finds ./COM1 as the application would. The
// demo runs the microbit's bootloader: a first load, then a reset that starts what flash
// keeps.
class DemoBoard : public BoardServe, public testing::WithParamInterface<bool> {};

TEST_P(DemoBoard, RunsTheBoardAndCleansUp) {
  namespace fs = std::filesystem;
  const bool serves = GetParam();
  const std::string app = Path("app");
  std::ofstream(app) << "#!/bin/sh\n"
                     << "[ -L COM1 ] || exit 9\n"
                     << (serves ? "exec " + kServe + " --device COM1 --quiet app.vorn\n"
                                : "exit 0\n");
  chmod(app.c_str(), 0755);
  fs::create_directory(Path("tmp"));
  setenv("VORN_BUILD", VORN_BUILD_DIR, 1);
  setenv("VORN_APP", app.c_str(), 1);
  setenv("TMPDIR", Path("tmp").c_str(), 1);
  ChildProcess demo;
  Start(demo, std::string(VORN_SOURCE_DIR) + "/scripts/demo", "demo", {"board"});
  const int status = demo.Wait(kLimit);
  unsetenv("VORN_BUILD");
  unsetenv("VORN_APP");
  unsetenv("TMPDIR");

  EXPECT_EQ(status, 0) << Out("demo") << Err("demo");
  const std::string out = Out("demo");
  if (serves) {
    const auto kept = boardtest::ReadBytes(VORN_NRF51_APP);
    const std::string appLine =
        "vorn board app: " + boardtest::ExpectedImageLine(kept).substr(18) + ", interrupts";
    EXPECT_NE(out.find(appLine), std::string::npos) << out;
    EXPECT_NE(out.find("the board wrote app.vorn to flash and started it"), std::string::npos)
        << out;
    EXPECT_NE(out.find("vorn boot: no host: starting the resident application"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("after the reset the bootloader started the application kept in flash"),
              std::string::npos)
        << out;
  } else {
    EXPECT_NE(out.find("stopping QEMU"), std::string::npos) << out;
  }
  std::this_thread::sleep_for(300ms);  // the demo's watch on QEMU ends within 0.2 s
  EXPECT_TRUE(fs::is_empty(Path("tmp"))) << "the demo left its working directory behind";
  const std::size_t at = out.find("(QEMU, pid ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(kill(std::stoi(out.substr(at + 11)), 0), 0) << "QEMU was left running";
}

INSTANTIATE_TEST_SUITE_P(App, DemoBoard, testing::Values(true, false),
                         [](const auto& c) { return c.param ? "Downloads" : "QuitsAtOnce"; });

}  // namespace
}  // namespace vorn
