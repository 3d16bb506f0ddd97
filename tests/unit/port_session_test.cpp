// PortSession on a pty, both ways it answers: posted (the application's, through the wiring
// fixture's message loop) and on the watcher (vorn-serve's): its states, a download served, a
// stop, a lost line and the close after serving.
#include "port/port_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/vorn_protocol.h"
#include "sim/pty_pair.h"
#include "sim/target.h"
#include "sim/target_download.h"
#include "support/session_wiring.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing_support::SessionWiring;

std::shared_ptr<const std::uint8_t[]> ImageOf(const Bytes& file) {
  auto image = std::make_unique<std::uint8_t[]>(file.size());
  std::copy(file.begin(), file.end(), image.get());
  return image;
}

Bytes Pattern(std::size_t size) {
  Bytes file(size);
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return file;
}

// Writes frames at the far side of the line.
void Send(const sim::PtyPair& pty, const Bytes& bytes) {
  ASSERT_EQ(write(pty.Far(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

const Bytes kEnd = {VORN_STX, VORN_CMD_END, VORN_ETX};
const Bytes kOops = {VORN_STX, VORN_CMD_OOPS, VORN_ETX};

// --- Posted: the application's way -------------------------------------------------------

TEST(PostedSession, OpensClosesAndFinishesADownloadThroughItsFace) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  SessionWiring wiring;
  PortSession& session = wiring.session;
  PortSettings settings = DefaultPortSettings();
  settings.m_BaudRate = 115200;
  const Status missing = session.Open(pty.NearPath() + ".none", 1, settings);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.What(), Failure::kOpen);
  EXPECT_FALSE(session.Port().IsOpen());

  ASSERT_TRUE(wiring.Open(pty.NearPath()));
  EXPECT_TRUE(session.Port().IsOpen());
  EXPECT_EQ(session.Port().PortName(), pty.NearPath());
  session.Serve(ImageOf(Pattern(10)), 10);
  EXPECT_TRUE(session.Downloading());
  EXPECT_EQ(session.BytesSent(), 0u);
  session.Stop();
  EXPECT_FALSE(session.Downloading());
  EXPECT_TRUE(session.Download().m_State.m_FileImage == nullptr);
  session.Close();
  EXPECT_FALSE(session.Port().IsOpen());
  EXPECT_TRUE(wiring.lost.empty());
}

TEST(PostedSession, ServesADownloadOnTheLoopsThreadAndClosesTheDialogAfterTheEnd) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  SessionWiring wiring;
  const Bytes file = Pattern(20'000);
  wiring.session.Serve(ImageOf(file), static_cast<std::uint32_t>(file.size()));
  ASSERT_TRUE(wiring.Open(pty.NearPath()));

  sim::TargetDownloadResult board;
  std::thread target([&] {
    sim::Target t(pty.Far());
    sim::TargetDownloadOptions o;
    o.size = static_cast<std::uint32_t>(file.size());
    o.block = 1000;
    o.probeUntilAnswered = true;
    o.checkExpected = true;
    o.expected = file;
    board = sim::RunTargetDownload(t, o);
  });
  const bool closed = wiring.loop.RunUntil([&] { return wiring.closes > 0; }, 60s);
  target.join();
  ASSERT_TRUE(closed);
  ASSERT_TRUE(board.ok) << board.error;
  EXPECT_EQ(board.mismatches, 0u);
  EXPECT_FALSE(wiring.session.Downloading());
  EXPECT_EQ(wiring.session.BytesSent(), file.size());
  EXPECT_EQ(wiring.lastProgress, file.size());
  EXPECT_TRUE(wiring.session.Download().Served().Complete());
  EXPECT_TRUE(wiring.boxes.empty());
}

// The far side hangs up right after its end: the bytes before the loss are handled first,
// so the download has ended when the session closes the port and tells.
TEST(PostedSession, ALostLineHandlesTheBytesBeforeItThenClosesAndTells) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  SessionWiring wiring;
  wiring.session.Serve(ImageOf(Pattern(10)), 10);
  ASSERT_TRUE(wiring.Open(pty.NearPath()));
  Send(pty, kEnd);
  for (int i = 0; i < 1000 && wiring.session.Port().m_QueueRead.GetCount() < 3; ++i) {
    std::this_thread::sleep_for(5ms);  // a pty drops what its far side has not read yet
  }
  pty.CloseFar();
  ASSERT_TRUE(wiring.loop.RunUntil([&] { return !wiring.lost.empty(); }, 30s));
  EXPECT_EQ(wiring.lost, std::vector<std::string>{pty.NearPath()});
  EXPECT_FALSE(wiring.session.Port().IsOpen());
  EXPECT_FALSE(wiring.session.Downloading());
}

// A lost line that comes while a box of a handling is open (its modal loop dispatches the
// notice) waits in the request handling's guard until that handling is over.
TEST(PostedSession, ALostLineInsideAHandlingsBoxWaitsForThatHandling) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  SessionWiring wiring;
  PortSession& session = wiring.session;
  session.Serve(ImageOf(Pattern(10)), 10);
  ASSERT_TRUE(wiring.Open(pty.NearPath()));
  bool openInsideTheBox = false;
  wiring.onBox = [&](const std::string&) {
    session.OnCommLineLost();
    openInsideTheBox = session.Port().IsOpen() && wiring.lost.empty();
  };
  Send(pty, kOops);
  for (int i = 0; i < 1000 && session.Port().m_QueueRead.GetCount() < 3; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  session.OnCommRxChar();
  EXPECT_EQ(wiring.boxes, std::vector<std::string>{"Ooops"});
  EXPECT_TRUE(openInsideTheBox);
  EXPECT_FALSE(session.Port().IsOpen());
  EXPECT_EQ(wiring.lost, std::vector<std::string>{pty.NearPath()});
}

// --- On the watcher: vorn-serve's way -----------------------------------------------------

// Records what an on-the-watcher session tells; any thread.
class Told final : public SessionListener {
 public:
  void Progress(std::uint32_t bytesSent) override {
    std::lock_guard guard(lock_);
    progressOn_.push_back(std::this_thread::get_id());
    last_ = bytesSent;
  }
  void Ended() override {}
  void Lost(const std::string& portName) override {
    std::lock_guard guard(lock_);
    lost_.push_back(portName);
  }
  void Started() override { ++started_; }
  void Failed(const Error& error) override { platform::AfxMessageBox(error.Text()); }

  std::vector<std::thread::id> ProgressOn() {
    std::lock_guard guard(lock_);
    return progressOn_;
  }
  std::vector<std::string> LostPorts() {
    std::lock_guard guard(lock_);
    return lost_;
  }
  std::uint32_t Last() {
    std::lock_guard guard(lock_);
    return last_;
  }
  int StartedCount() const { return started_; }

 private:
  std::mutex lock_;
  std::vector<std::thread::id> progressOn_;
  std::vector<std::string> lost_;
  std::uint32_t last_ = 0;
  std::atomic<int> started_{0};
};

class WatcherSession : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Create());
    limits_.interrupted = &interrupted_;
  }

  PortSession& Session() {
    if (!session_) {
      session_ = std::make_unique<PortSession>(platform::SystemSerialDriver(),
                                               platform::DefaultThreadStarter(), told_, limits_);
    }
    return *session_;
  }

  Status Open() {
    PortSettings settings = DefaultPortSettings();
    settings.m_BaudRate = 115200;
    return Session().Open(pty_.NearPath(), 1, settings);
  }

  sim::TargetDownloadResult Board(std::uint32_t hangUpAt = 0) {
    sim::Target target(pty_.Far());
    sim::TargetDownloadOptions o;
    o.size = static_cast<std::uint32_t>(file_.size());
    o.block = 1000;
    o.probeUntilAnswered = true;
    o.checkExpected = hangUpAt == 0;
    o.expected = file_;
    if (hangUpAt > 0) o.hangUpAt = hangUpAt;
    return sim::RunTargetDownload(target, o);
  }

  sim::PtyPair pty_;
  Bytes file_ = Pattern(30'000);
  std::atomic<bool> interrupted_{false};
  ServeLimits limits_;
  Told told_;
  std::unique_ptr<PortSession> session_;
};

TEST_F(WatcherSession, AnswersOnTheWatcherWhileTheOwnerAwaitsTheEnd) {
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  std::thread target([&] {
    const sim::TargetDownloadResult board = Board();
    EXPECT_TRUE(board.ok) << board.error;
    EXPECT_EQ(board.mismatches, 0u);
  });
  EXPECT_EQ(session.Await(), ServeEnd::kEnded);
  target.join();
  session.CloseAfterServing();
  EXPECT_FALSE(session.Port().IsOpen());
  EXPECT_EQ(told_.Last(), file_.size());
  EXPECT_EQ(told_.StartedCount(), 1);
  EXPECT_TRUE(session.UnderWay());
  const std::vector<std::thread::id> on = told_.ProgressOn();
  ASSERT_FALSE(on.empty());
  for (const std::thread::id& id : on) EXPECT_NE(id, std::this_thread::get_id());
}

// Bytes that came while the watcher did not answer wait in the queue; Await hands them over
// when the download begins, here a probe sent before it.
TEST_F(WatcherSession, WhatCameBeforeTheDownloadBeganIsAnsweredWhenItDoes) {
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  Send(pty_, {VORN_STX, VORN_CMD_PROBE, VORN_ETX});
  for (int i = 0; i < 1000 && session.Port().m_QueueRead.GetCount() < 3; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  std::thread target([&] {
    Bytes reply(VORN_PROBE_REPLY_SIZE);
    std::size_t have = 0;
    pollfd p{pty_.Far(), POLLIN, 0};
    while (have < reply.size() && poll(&p, 1, 10000) == 1) {
      const ssize_t n = read(pty_.Far(), reply.data() + have, reply.size() - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(reply, (Bytes{VORN_STX, VORN_CMD_PROBE, VORN_PROBE_ANSWER, VORN_ETX}));
    Send(pty_, kEnd);
  });
  EXPECT_EQ(session.Await(), ServeEnd::kEnded);
  target.join();
}

TEST_F(WatcherSession, ASignalStopsTheAwait) {
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  std::thread raise([&] {
    std::this_thread::sleep_for(150ms);
    interrupted_ = true;
  });
  EXPECT_EQ(session.Await(), ServeEnd::kInterrupted);
  raise.join();
  EXPECT_TRUE(session.Downloading());
}

TEST_F(WatcherSession, ASilentTargetEndsTheAwaitAsIdle) {
  limits_.idleTimeout = 200ms;
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  EXPECT_EQ(session.Await(), ServeEnd::kIdle);
}

// The far side goes midway: the session answers what came before, closes the port and tells.
TEST_F(WatcherSession, ALostLineEndsTheAwaitAsHungUpWithThePortClosed) {
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  std::thread target([&] {
    EXPECT_TRUE(Board(10'000).hungUpOnCue);
    pty_.CloseFar();
  });
  EXPECT_EQ(session.Await(), ServeEnd::kHungUp);
  target.join();
  EXPECT_FALSE(session.Port().IsOpen());
  EXPECT_EQ(told_.LostPorts(), std::vector<std::string>{pty_.NearPath()});
  EXPECT_TRUE(session.Downloading());  // the target never ended it
}

// Board after board on one open port: each Serve begins anew, and the close after serving
// lets the last replies reach the target.
TEST_F(WatcherSession, ServesTwoBoardsInARowAndClosesAfterServing) {
  PortSession& session = Session();
  session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
  ASSERT_TRUE(Open());
  for (int i = 0; i < 2; ++i) {
    if (i > 0) session.Serve(ImageOf(file_), static_cast<std::uint32_t>(file_.size()));
    EXPECT_FALSE(session.UnderWay());
    std::thread target([&] { EXPECT_TRUE(Board().ok) << i; });
    EXPECT_EQ(session.Await(), ServeEnd::kEnded) << i;
    target.join();
    EXPECT_TRUE(session.Download().Served().Complete()) << i;
  }
  EXPECT_EQ(told_.StartedCount(), 2);
  session.CloseAfterServing();
  EXPECT_FALSE(session.Port().IsOpen());
  session.Stop();
  EXPECT_FALSE(session.Downloading());
}

}  // namespace
}  // namespace vorn
