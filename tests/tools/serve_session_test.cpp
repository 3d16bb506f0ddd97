// vorn-serve's session in this process, against the simulated target on a pty: requests are
// answered on the port's watcher thread while the serving thread waits, board after board.
#include "vorn-serve/serve_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "settings/port_settings.h"
#include "sim/pty_pair.h"
#include "sim/target_download.h"

namespace vorn::tools {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Records what the session tells, and on which threads; any thread may call.
class Recorded final : public ServeOutput {
 public:
  void Start() override {}
  void Update(std::uint64_t sent) override {
    // The watcher thread and the serving thread both report here, so each field is touched only
    // under the lock.
    std::lock_guard guard(lock_);
    updatedOn_.push_back(std::this_thread::get_id());
    sent_ = sent;
  }
  void Warn(const std::string& text) override { Say("warning: " + text); }
  void Note(const std::string& text) override { Say(text); }
  void Error(const std::string& text) override { Say(text); }
  void Finish(bool) override {}
  void Event(const PortEvent& event) override {
    std::lock_guard guard(lock_);
    kinds_.push_back(event.kind);
  }

  // Hands out a copy taken under the lock, so the caller can go through it while the session may
  // still be adding to the list.
  std::vector<std::thread::id> UpdatedOn() {
    std::lock_guard guard(lock_);
    return updatedOn_;
  }
  std::vector<PortEventKind> Kinds() {
    std::lock_guard guard(lock_);
    return kinds_;
  }
  std::string Said() {
    std::lock_guard guard(lock_);
    return said_;
  }

 private:
  void Say(const std::string& text) {
    std::lock_guard guard(lock_);
    said_ += text + "\n";
  }

  std::mutex lock_;
  std::vector<std::thread::id> updatedOn_;
  std::vector<PortEventKind> kinds_;
  std::uint64_t sent_ = 0;
  std::string said_;
};

// Each test runs ServeDownload on a thread of its own and plays the board on the test's thread.
// The request points into the fixture, so the serving thread must be joined before the test ends.
class Session : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Create());
    file_.resize(50'000);
    // The cast keeps the low eight bits, so the pattern repeats every 256 bytes. Neighbouring
    // 1000-byte blocks still differ: block 0 starts with 0, block 1 with 7000 mod 256 = 88, so a
    // block served from the wrong neighbour shows up as mismatches.
    for (std::size_t i = 0; i < file_.size(); ++i) file_[i] = static_cast<std::uint8_t>(i * 7);
    // The request takes over its own copy of the image; file_ stays behind as what the board
    // should receive.
    auto image = std::make_unique<std::uint8_t[]>(file_.size());
    std::copy(file_.begin(), file_.end(), image.get());
    request_.port.device = pty_.NearPath();
    request_.port.settings = DefaultPortSettings();
    request_.port.settings.m_BaudRate = 115200;
    request_.image = std::move(image);
    request_.size = static_cast<std::uint32_t>(file_.size());
    request_.interrupted = &interrupted_;
  }

  // One board's download from the far side.
  sim::TargetDownloadResult Board() {
    sim::Target target(pty_.Far());
    sim::TargetDownloadOptions o;
    o.size = request_.size;
    o.block = 1000;
    // The board may start before the serving thread has the port open, so it goes on probing until
    // something answers.
    o.probeUntilAnswered = true;
    o.checkExpected = true;
    o.expected = file_;
    return sim::RunTargetDownload(target, o);
  }

  sim::PtyPair pty_;
  Bytes file_;
  std::atomic<bool> interrupted_{false};
  ServeRequest request_;
  Recorded out_;
};

TEST_F(Session, AnswersOnTheWatcherThreadWhileTheServingThreadWaits) {
  int status = -1;
  std::thread::id servingThread;
  std::thread serving([&] {
    servingThread = std::this_thread::get_id();
    status = ServeDownload(request_, out_);
  });
  const sim::TargetDownloadResult board = Board();
  // Joined before the first ASSERT, which would leave the test with the thread still joinable and
  // so terminate the program. The join also makes status and servingThread readable here.
  serving.join();
  ASSERT_TRUE(board.ok) << board.error << out_.Said();
  EXPECT_EQ(board.mismatches, 0u);
  EXPECT_EQ(status, kServeEnded) << out_.Said();
  const std::vector<std::thread::id> on = out_.UpdatedOn();
  // 50,000 bytes in blocks of 1000 make 50 updates.
  ASSERT_GE(on.size(), 50u);  // a block each, then the last report
  // Every block's progress came from one thread, the watcher; the closing report from the
  // serving thread.
  EXPECT_NE(on.front(), servingThread);
  // Stops one short of the end, as the last entry is the closing report checked below.
  for (std::size_t i = 0; i + 1 < on.size(); ++i) EXPECT_EQ(on[i], on.front()) << i;
  EXPECT_EQ(on.back(), servingThread);
}

TEST_F(Session, AStationServesBoardAfterBoardUntilInterrupted) {
  request_.station = true;
  int status = -1;
  std::thread serving([&] { status = ServeDownload(request_, out_); });
  for (int i = 0; i < 3; ++i) {
    const sim::TargetDownloadResult board = Board();
    ASSERT_TRUE(board.ok) << i << ": " << board.error << out_.Said();
    EXPECT_EQ(board.mismatches, 0u) << i;
  }
  // A station does not return after a board, so the join would wait forever without this.
  interrupted_ = true;
  serving.join();
  EXPECT_EQ(status, kServeEnded) << out_.Said();
  using K = PortEventKind;
  // The list is compared whole: one kOpened for three boards means the port stayed open between
  // them.
  EXPECT_EQ(out_.Kinds(), (std::vector<K>{K::kOpened, K::kStarted, K::kEnded, K::kStarted,
                                          K::kEnded, K::kStarted, K::kEnded}));
}

TEST_F(Session, ATargetThatGoesMidwayEndsTheSessionAsHungUp) {
  int status = -1;
  std::thread serving([&] { status = ServeDownload(request_, out_); });
  sim::Target target(pty_.Far());
  sim::TargetDownloadOptions o;
  o.size = request_.size;
  o.probeUntilAnswered = true;
  // Well inside the 50,000 bytes, so the download is under way but unfinished.
  o.hangUpAt = 20'000;
  const sim::TargetDownloadResult board = sim::RunTargetDownload(target, o);
  ASSERT_TRUE(board.hungUpOnCue) << board.error;
  // Closing the far end is what the session sees as the hang-up, so it comes before the join.
  pty_.CloseFar();
  serving.join();
  EXPECT_EQ(status, kServeHungUp) << out_.Said();
  EXPECT_EQ(out_.Kinds().back(), PortEventKind::kFailed);
}

}  // namespace
}  // namespace vorn::tools
