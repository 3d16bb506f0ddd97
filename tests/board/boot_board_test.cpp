// The nRF51 bootloader under QEMU's microbit, whose flash controller QEMU models: the first
// load from vorn-serve into flash, the resident start after a reset with no host, a download
// cut off while flash is being written, and wrong images refused with the old application
// kept. QEMU starts stopped, so that the line is set up before the board's first byte.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "qemu_board.h"
#include "support/tool_test.h"
#include "vorn_image.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using boardtest::QemuBoard;
using testing_support::ChildProcess;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kLimit = 60s;  // only against hanging
constexpr std::uint32_t kApp = 0x2000;
const std::string kServe = VORN_SERVE_PATH;
const std::string kLoaded = "vorn boot: loaded ";
const std::string kResident = "vorn boot: no host: starting the resident application";
const std::string kEmpty = "vorn boot: no host and no application: probing on";

// The line the application prints: its size and CRC-32 over its bytes in flash.
std::string AppLine(const Bytes& image) {
  std::string line = boardtest::ExpectedImageLine(image);
  return "vorn board app: " + line.substr(std::string("vorn board image: ").size()) +
         ", interrupts forwarded";
}

class BootBoard : public testing_support::ToolTest {
 protected:
  void SetUp() override {
    app_ = boardtest::ReadBytes(VORN_NRF51_APP);
    ASSERT_GT(app_.size(), 8192u) << VORN_NRF51_APP;
  }

  void StartBoard(QemuBoard& board, int block, std::vector<std::string> more = {}) {
    std::string error;
    ASSERT_TRUE(board.Start(dir_, "qemu", boardtest::Microbit(block, std::move(more)), error))
        << error;
    board.LinkAs(Path("line"));
  }

  void Serve(ChildProcess& serve, const std::string& name, const std::string& file) {
    Start(serve, kServe, name, {"--device", Path("line"), file});
  }

  // The old application loaded and running (it stays, so that a reset can follow).
  void LoadAndStay(QemuBoard& board, std::vector<std::string> more = {}) {
    more.push_back("stay=1");
    ASSERT_NO_FATAL_FAILURE(StartBoard(board, 1024, more));
    WriteFile("app.vorn", app_);
    ChildProcess serve;
    Serve(serve, "serve-first", "app.vorn");
    ASSERT_TRUE(board.Continue());
    ASSERT_EQ(serve.Wait(kLimit), 0) << Err("serve-first");
    ASSERT_TRUE(board.WaitForOutput(AppLine(app_), 1, kLimit)) << board.Output();
  }

  Bytes app_;
};

class FirstLoad : public BootBoard, public testing::WithParamInterface<int> {};

TEST_P(FirstLoad, WritesFlashStartsTheApplicationWhichEndsTheRun) {
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(StartBoard(board, GetParam()));
  WriteFile("app.vorn", app_);
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("line"), "--require-complete", "app.vorn"});
  ASSERT_TRUE(board.Continue());
  EXPECT_EQ(board.Wait(kLimit), 0) << board.Output();
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  EXPECT_EQ(board.LineStartingWith("vorn board app: "), AppLine(app_)) << board.Output();
  EXPECT_NE(board.LineStartingWith(kLoaded).find(", 0 retries, 2 passes, block " +
                                                 std::to_string(GetParam())),
            std::string::npos)
      << board.Output();
}

INSTANTIATE_TEST_SUITE_P(Board, FirstLoad, testing::Values(64, 1024, 4096),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Block" + std::to_string(p.param);
                         });

// Flash keeps the application over a reset; with nobody on the line the bootloader starts it
// after its wait, from its own vector table, its interrupts forwarded.
TEST_F(BootBoard, ResetWithNoHostStartsTheResidentApplication) {
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(LoadAndStay(board, {"wait=500"}));
  // As QEMU's flash shows it: the header at its page, the rest of that page erased, the
  // application's vector table, and flash past it never written (0x00, not 0xFF).
  EXPECT_EQ(board.Word(0x1C00), VORN_IMAGE_MAGIC);
  EXPECT_EQ(board.Word(0x1C00 + VORN_IMAGE_HEADER_SIZE), 0xFFFFFFFF);
  EXPECT_EQ(board.Word(kApp), 0x20004000);
  EXPECT_EQ(board.Word(0x30000), 0);
  for (int reset = 1; reset <= 2; ++reset) {
    SCOPED_TRACE("reset " + std::to_string(reset));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_FALSE(board.Monitor("system_reset").empty());
    ASSERT_TRUE(board.WaitForOutput(kResident, reset, kLimit)) << board.Output();
    ASSERT_TRUE(board.WaitForOutput(AppLine(app_), reset + 1, kLimit)) << board.Output();
    std::fprintf(stderr, "resident start %lld ms after the reset (wait 500 ms)\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - before)
                                            .count()));
  }
  EXPECT_EQ(board.Count(kLoaded), 1);
  board.Monitor("quit");
  EXPECT_EQ(board.Wait(kLimit), 0);
}

// The download is cut off once the write pass has put the first words into flash: by a
// reset of the board, or by the host going away. What was half written is never started;
// the bootloader probes on, and the next download completes.
class Interrupted : public BootBoard, public testing::WithParamInterface<bool> {};

TEST_P(Interrupted, TheHalfWrittenApplicationIsNotStarted) {
  const bool reset = GetParam();
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(StartBoard(board, 64, {"wait=300", "retries=2"}));
  WriteFile("app.vorn", app_);
  ChildProcess serve;
  Serve(serve, "serve", "app.vorn");
  ASSERT_TRUE(board.Continue());
  // The application's stack pointer at its first word: the write pass has begun.
  bool writing = false;
  for (int i = 0; i < 3000 && !writing; ++i) {
    writing = board.Word(kApp) == 0x20004000;
    if (!writing) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(writing) << board.Output() << Err("serve");
  const int probing = board.Count(kEmpty);  // a first round may have found no host yet
  if (reset) {
    serve.Signal(SIGSTOP);
    ASSERT_FALSE(board.Monitor("system_reset").empty());
    serve.Kill();
  } else {
    serve.Kill();
    ASSERT_TRUE(board.WaitForOutput("vorn boot: the line was lost", 1, kLimit)) << board.Output();
    ASSERT_TRUE(board.WaitForOutput(kEmpty, probing + 1, kLimit)) << board.Output();
    ASSERT_FALSE(board.Monitor("system_reset").empty());
  }
  // Probing on after the reset.
  ASSERT_TRUE(board.WaitForOutput(kEmpty, probing + (reset ? 1 : 2), kLimit)) << board.Output();
  EXPECT_EQ(board.Count("vorn board app: "), 0) << board.Output();
  EXPECT_EQ(board.Word(kApp), 0x20004000) << "the first words stay written";

  // QEMU looks for a new reader of a pty whose reader went away once a second.
  std::this_thread::sleep_for(1500ms);
  ChildProcess again;
  Serve(again, "again", "app.vorn");
  EXPECT_EQ(board.Wait(kLimit), 0) << board.Output();
  EXPECT_EQ(again.Wait(kLimit), 0) << Err("again");
  EXPECT_EQ(board.LineStartingWith("vorn board app: "), AppLine(app_));
}

INSTANTIATE_TEST_SUITE_P(Board, Interrupted, testing::Values(true, false),
                         [](const auto& p) { return p.param ? "ByReset" : "ByLostLine"; });

struct WrongCase {
  const char* name;
  Bytes (*make)(const Bytes& app);
  const char* said;
};

// A wrong file is refused before flash is touched: the end goes out, vorn-serve ends, and
// with nobody left on the line the old application starts again.
class Wrong : public BootBoard, public testing::WithParamInterface<WrongCase> {};

TEST_P(Wrong, IsRefusedAndTheOldApplicationStillStarts) {
  QemuBoard board;
  ASSERT_NO_FATAL_FAILURE(LoadAndStay(board, {"wait=3000"}));
  WriteFile("wrong.vorn", GetParam().make(app_));
  ChildProcess serve;
  Serve(serve, "serve", "wrong.vorn");
  // QEMU's pty takes a moment to see a new reader after the old one went away: the round
  // after the reset probes for 3 s (wait=3000), long enough for it.
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(board.Monitor("system_reset").empty());
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  ASSERT_TRUE(board.WaitForOutput(kResident, 1, kLimit)) << board.Output();
  ASSERT_TRUE(board.WaitForOutput(AppLine(app_), 2, kLimit)) << board.Output();
  EXPECT_EQ(board.Count(GetParam().said), 1) << board.Output();
  board.Monitor("quit");
  EXPECT_EQ(board.Wait(kLimit), 0);
}

Bytes Remade(const Bytes& payload, std::uint32_t load) {
  Bytes image(VORN_IMAGE_HEADER_SIZE);
  vorn_image_make(image.data(), payload.data(), static_cast<std::uint32_t>(payload.size()), load,
                  load + 0x41u);
  image.insert(image.end(), payload.begin(), payload.end());
  return image;
}

INSTANTIATE_TEST_SUITE_P(
    Board, Wrong,
    testing::Values(WrongCase{"BadCrc",
                              [](const Bytes& app) {
                                Bytes spoilt = app;
                                spoilt[VORN_IMAGE_HEADER_SIZE + 20000] ^= 0x01;
                                return spoilt;
                              },
                              "vorn boot: refused the image: wrong CRC"},
                    WrongCase{"NotAnImage",
                              [](const Bytes& app) {
                                return Bytes(app.begin() + VORN_IMAGE_HEADER_SIZE, app.end());
                              },
                              "vorn boot: refused the image: not an image"},
                    WrongCase{
                        "TooLargeForTheFlash",
                        [](const Bytes& app) {
                          Bytes payload(app.begin() + VORN_IMAGE_HEADER_SIZE, app.end());
                          payload.resize(0x40000 - kApp + 4, 0xFF);
                          return Remade(payload, kApp);
                        },
                        "vorn boot: refused the image: not where applications go, or too large"}),
    [](const testing::TestParamInfo<WrongCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn
