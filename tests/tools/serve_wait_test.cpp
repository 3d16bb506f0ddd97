// Waiting for a device: the wait between tries with events handed in by the test, and
// vorn-serve's opener over ptys and links in a private folder.
#include "vorn-serve/serve_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/device_events.h"
#include "download/vorn_protocol.h"
#include "os/os.h"
#include "os/tools_os.h"
#include "port/port_session.h"
#include "sim/pty_pair.h"
#include "support/temp_dir.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Events as the test scripts them: each wait calls step with its number (from 1) and the
// time it may take; what step returns is the wait's answer. It never sleeps.
class ScriptedEvents final : public DeviceEvents {
 public:
  using Step = std::function<bool(int call, std::chrono::milliseconds upTo)>;
  explicit ScriptedEvents(Step step) : step_(std::move(step)) {}
  bool WaitForChange(std::chrono::milliseconds upTo) override { return step_(++calls_, upTo); }
  int Calls() const { return calls_; }

 private:
  Step step_;
  int calls_ = 0;
};

// Only the events can end these waits: the slow check would take an hour.
constexpr DeviceWaitTiming kEventsOnly{std::chrono::hours(1), 10ms};

TEST(DeviceWait, AnEventMakesTheNextTryDue) {
  ScriptedEvents events([](int call, std::chrono::milliseconds upTo) {
    EXPECT_LE(upTo, 10ms);  // sliced, so that stop is asked
    return call == 3;
  });
  DeviceWait wait(events, kEventsOnly);
  EXPECT_TRUE(wait.NextTry([] { return false; }));
  EXPECT_EQ(events.Calls(), 3);
}

TEST(DeviceWait, WithoutEventsTheSlowCheckMakesItDue) {
  ScriptedEvents events([&](int, std::chrono::milliseconds upTo) {
    EXPECT_LE(upTo, 20ms);
    std::this_thread::sleep_for(upTo);
    return false;
  });
  DeviceWait wait(events, {50ms, 20ms});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait.NextTry(nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);  // not before the check is due
  EXPECT_GE(events.Calls(), 3);                               // 50 ms in slices of 20
}

TEST(DeviceWait, StopEndsTheWaitAlsoWhenAnEventComesWithIt) {
  int asked = 0;
  ScriptedEvents quiet([](int, std::chrono::milliseconds) { return false; });
  DeviceWait wait(quiet, kEventsOnly);
  EXPECT_FALSE(wait.NextTry([&] { return ++asked == 4; }));
  EXPECT_EQ(quiet.Calls(), 3);

  bool stop = false;
  ScriptedEvents event([&](int, std::chrono::milliseconds) { return stop = true; });
  DeviceWait stopped(event, kEventsOnly);
  EXPECT_FALSE(stopped.NextTry([&] { return stop; }));
}

// Many waiters, one connection and one listening thread: each hears every burst once, and
// the connection goes with the last of them.
TEST(DeviceEventHub, EveryListenerHearsEachEventFromOneSource) {
  std::atomic<int> sources{0};
  std::atomic<int> open{0};
  std::atomic<bool> send{false};
  class Source final : public DeviceEvents {
   public:
    Source(std::atomic<int>& open, std::atomic<bool>& send) : open_(open), send_(send) { ++open_; }
    ~Source() override { --open_; }
    bool WaitForChange(std::chrono::milliseconds upTo) override {
      if (send_.exchange(false)) return true;
      std::this_thread::sleep_for(std::min(upTo, std::chrono::milliseconds(5)));
      return false;
    }

   private:
    std::atomic<int>& open_;
    std::atomic<bool>& send_;
  };
  DeviceEventHub hub(
      [&] {
        ++sources;
        return std::make_unique<Source>(open, send);
      },
      10ms);
  {
    std::vector<std::unique_ptr<DeviceEvents>> listeners;
    for (int i = 0; i < 50; ++i) listeners.push_back(hub.Listen());
    EXPECT_EQ(sources, 1);
    EXPECT_FALSE(listeners[0]->WaitForChange(20ms));
    send = true;
    // Each hears it, also one that was not waiting when it came, and only once.
    for (auto& listener : listeners) EXPECT_TRUE(listener->WaitForChange(10s));
    for (auto& listener : listeners) EXPECT_FALSE(listener->WaitForChange(0ms));
  }
  EXPECT_EQ(open, 0);
  // Listening again makes a new connection.
  auto again = hub.Listen();
  EXPECT_EQ(sources, 2);
  send = true;
  EXPECT_TRUE(again->WaitForChange(10s));
  // An interrupt wakes every listener as an event does, once.
  std::atomic<bool> interrupted{false};
  hub.WakeWhenSet(&interrupted);
  EXPECT_FALSE(again->WaitForChange(30ms));
  interrupted = true;
  EXPECT_TRUE(again->WaitForChange(10s));
  EXPECT_FALSE(again->WaitForChange(30ms));
}

TEST(DeviceMissingError, OnlyADeviceThatIsNotThereIsWaitedFor) {
  for (int error : {ENOENT, ENODEV, ENXIO, EIO})
    EXPECT_TRUE(platform::DeviceMissingError(error)) << error;
  for (int error : {0, EBUSY, EACCES, EPERM, ENOTTY, EINVAL}) {
    EXPECT_FALSE(platform::DeviceMissingError(error)) << error;
  }
}

// --- vorn-serve's opener ----------------------------------------------------------------

class Opener : public testing::Test {
 protected:
  Opener() {
    ServeOptions options;
    options.device = work_.File("adapter");
    Result<ServePort> chosen = ResolveServePort(options);
    EXPECT_TRUE(chosen) << (chosen ? "" : chosen.Why().Text());
    if (chosen) chosen_ = chosen.Value();
  }
  ~Opener() override {
    if (stream_) std::fclose(stream_);
    std::free(reportText_);
  }

  // Points the link at path in one step, as udev replaces a link.
  void LinkTo(const std::string& path) const {
    const std::string fresh = work_.File("adapter.new");
    fs::create_symlink(path, fresh);
    fs::rename(fresh, chosen_.device);
  }

  std::string Report() {
    std::fflush(stream_);
    return std::string(reportText_, reportSize_);
  }

  // --wait with events: the port opens once the third event has come, and leads to pty.
  void OpensAtTheThirdEvent(std::unique_ptr<ScriptedEvents> events, const sim::PtyPair& pty) {
    ScriptedEvents& heard = *events;
    ServePortOpener opener(true, nullptr, std::move(events), kEventsOnly);
    EXPECT_TRUE(opener.Open(session_, chosen_, report_).Ok()) << Report();
    EXPECT_EQ(heard.Calls(), 3);
    EXPECT_TRUE(Reaches(session_, pty));
  }

  // The session's port is pair's: a probe sent at the far side is answered there.
  static bool Reaches(PortSession& session, const sim::PtyPair& pair) {
    session.Serve(std::make_unique<std::uint8_t[]>(1), 1);
    const std::uint8_t probe[] = {VORN_STX, VORN_CMD_PROBE, VORN_ETX};
    if (write(pair.Far(), probe, sizeof probe) != sizeof probe) return false;
    for (int i = 0; i < 1000 && session.Port().m_QueueRead.GetCount() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    session.OnCommRxChar();
    session.Stop();
    std::uint8_t got[VORN_PROBE_REPLY_SIZE] = {};
    std::size_t have = 0;
    pollfd p{pair.Far(), POLLIN, 0};
    while (have < sizeof got && poll(&p, 1, 10000) == 1) {
      const ssize_t n = read(pair.Far(), got + have, sizeof got - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    return have == sizeof got && got[2] == VORN_PROBE_ANSWER;
  }

  // A session whose news go nowhere: these tests look at the device only.
  struct Quiet final : SessionListener {
    void Progress(std::uint32_t) override {}
    void Ended() override {}
    void Lost(const std::string&) override {}
    void Failed(const Error&) override {}
  };
  testing_support::TempDir work_{testing_support::TempDir::kEnter};  // no ./config.ini
  ServePort chosen_;
  char* reportText_ = nullptr;
  std::size_t reportSize_ = 0;
  std::FILE* stream_ = open_memstream(&reportText_, &reportSize_);
  ServeReport report_{TextToFile(stream_), false, false, 100};
  Quiet quiet_;
  PostingListener posting_;  // to no window
  PortSession session_{platform::SystemSerialDriver(), platform::DefaultThreadStarter(), quiet_,
                       posting_};
};

TEST_F(Opener, WaitsForALinkThatAppearsLaterAndOpensItOnTheEvent) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  auto events = std::make_unique<ScriptedEvents>([&](int call, std::chrono::milliseconds) {
    if (call < 3) return false;
    LinkTo(pty.NearPath());  // udev has made the link, then tells
    return true;
  });
  OpensAtTheThirdEvent(std::move(events), pty);
  EXPECT_EQ(Report(), "vorn-serve: waiting for " + chosen_.device + " to appear\nvorn-serve: " +
                          chosen_.device + " (now " + pty.NearPath() + ") appeared\n");
}

// The adapter comes back under another node: the link, opened again by its name, leads there.
TEST_F(Opener, AfterAHangUpFollowsTheLinkToTheNewNode) {
  sim::PtyPair before, after;
  ASSERT_TRUE(before.Create());
  LinkTo(before.NearPath());
  int tries = 0;
  auto events = std::make_unique<ScriptedEvents>([&](int, std::chrono::milliseconds) {
    if (++tries == 2) {
      EXPECT_TRUE(after.Create());
      LinkTo(after.NearPath());
    }
    return true;  // the first: the old node removed; the second: the new one added
  });
  std::atomic<bool> interrupted{false};
  ServePortOpener opener(true, &interrupted, std::move(events), kEventsOnly);
  ASSERT_TRUE(opener.Open(session_, chosen_, report_).Ok()) << Report();
  EXPECT_EQ(Report(), "");  // there at once: no word of waiting

  before.CloseFar();
  before.CloseNear();
  for (int i = 0; i < 1000 && !session_.Port().LineHungUp(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(session_.Port().LineHungUp());
  const Result<bool> reopened = opener.Reopen(session_, chosen_, report_);
  ASSERT_TRUE(reopened.Ok() && reopened.Value()) << Report();
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(Reaches(session_, after));
  EXPECT_EQ(Report(), "vorn-serve: " + chosen_.device +
                          " hung up; waiting for it to come back\nvorn-serve: " + chosen_.device +
                          " (now " + after.NearPath() + ") is back; serving goes on\n");
}

TEST_F(Opener, ADeviceThatIsThereButUnusableFailsAtOnce) {
  std::FILE* plain = std::fopen(work_.File("plain").c_str(), "w");
  std::fclose(plain);
  LinkTo(work_.File("plain"));
  auto events = std::make_unique<ScriptedEvents>([](int, std::chrono::milliseconds) {
    ADD_FAILURE() << "waited";
    return true;
  });
  ServePortOpener opener(true, nullptr, std::move(events), kEventsOnly);
  EXPECT_EQ(OpenExit(opener.Open(session_, chosen_, report_)), kServeDeviceFailed);
  EXPECT_NE(Report().find("it is not a serial device"), std::string::npos) << Report();
}

// udev's window after a re-plug: the link leads to something that is no serial device for a
// moment, then to the new node while another program still holds it. Both mean "not ready
// yet": said once, tried again, and served once it is free.
TEST_F(Opener, AfterAHangUpADeviceNotReadyYetIsTriedAgainUntilItIs) {
  sim::PtyPair before, after;
  ASSERT_TRUE(before.Create());
  ASSERT_TRUE(after.Create());
  LinkTo(before.NearPath());
  std::fclose(std::fopen(work_.File("plain").c_str(), "w"));
  PortSession holder(platform::SystemSerialDriver(), platform::DefaultThreadStarter(), quiet_,
                     posting_);
  int tries = 0;
  auto events = std::make_unique<ScriptedEvents>([&](int, std::chrono::milliseconds) {
    switch (++tries) {
      case 2:  // the node is not handed over yet
        fs::remove(chosen_.device);
        LinkTo(work_.File("plain"));
        break;
      case 3:  // the new node, still held
        EXPECT_TRUE(OpenServePort(holder, ServePort{after.NearPath(), 1, chosen_.settings, ""}));
        fs::remove(chosen_.device);
        LinkTo(after.NearPath());
        break;
      case 5:
        holder.Close();
        break;
    }
    return true;
  });
  std::atomic<bool> interrupted{false};
  ServePortOpener opener(true, &interrupted, std::move(events), kEventsOnly);
  ASSERT_TRUE(opener.Open(session_, chosen_, report_).Ok()) << Report();
  before.CloseFar();
  before.CloseNear();
  for (int i = 0; i < 1000 && !session_.Port().LineHungUp(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(session_.Port().LineHungUp());
  const Result<bool> reopened = opener.Reopen(session_, chosen_, report_);
  ASSERT_TRUE(reopened.Ok() && reopened.Value()) << Report();
  EXPECT_EQ(tries, 5);
  EXPECT_TRUE(Reaches(session_, after));
  const std::string report = Report();
  const std::string notReady = chosen_.device + " is there but not ready yet (";
  ASSERT_NE(report.find(notReady), std::string::npos) << report;
  EXPECT_EQ(report.find(notReady, report.find(notReady) + 1), std::string::npos) << report;
  EXPECT_NE(report.find(" is back; serving goes on\n"), std::string::npos) << report;
}

// Settings refused once while waited for may be a device going again as it is set up; a
// device that refuses them twice running is given up on with the reason.
TEST_F(Opener, SettingsRefusedTwiceRunningEndTheWait) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  ServePort fourBits = chosen_;
  fourBits.settings.m_DataBitsText = "4";  // no device takes it
  int tries = 0;
  auto events = std::make_unique<ScriptedEvents>([&](int, std::chrono::milliseconds) {
    if (++tries == 1) LinkTo(pty.NearPath());
    return true;
  });
  ServePortOpener opener(true, nullptr, std::move(events), kEventsOnly);
  EXPECT_EQ(OpenExit(opener.Open(session_, fourBits, report_)), kServeDeviceFailed);
  EXPECT_EQ(tries, 2);  // appeared, refused, tried once more, refused
  EXPECT_NE(Report().find("does not take the line settings"), std::string::npos) << Report();
}

// The wait ends while the device is still not ready: the reason is given then.
TEST_F(Opener, AnInterruptWhileNotReadyGivesTheReason) {
  std::fclose(std::fopen(work_.File("plain").c_str(), "w"));
  std::atomic<bool> interrupted{false};
  auto events = std::make_unique<ScriptedEvents>([&](int call, std::chrono::milliseconds) {
    if (call == 1) LinkTo(work_.File("plain"));
    if (call == 2) interrupted = true;
    return call == 1;
  });
  ServePortOpener opener(true, &interrupted, std::move(events), kEventsOnly);
  EXPECT_EQ(OpenExit(opener.Open(session_, chosen_, report_)), kServeInterrupted);
  const std::string report = Report();
  EXPECT_NE(report.find("vorn-serve: gave up waiting: "), std::string::npos) << report;
  EXPECT_NE(report.find("it is not a serial device"), std::string::npos) << report;
}

// A re-plug whose link leads to a folder for a moment, then into a loop of links, before it
// leads to the new node: not ready yet, both, and served once it is there.
TEST_F(Opener, AWaitedLinkToAFolderOrALoopIsNotReadyYet) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  fs::create_directory(work_.File("folder"));
  auto events = std::make_unique<ScriptedEvents>([&](int call, std::chrono::milliseconds) {
    switch (call) {
      case 1:
        LinkTo(work_.File("folder"));
        break;
      case 2:  // adapter -> loop -> adapter
        fs::create_symlink(chosen_.device, work_.File("loop"));
        LinkTo(work_.File("loop"));
        break;
      case 3:
        LinkTo(pty.NearPath());
        break;
    }
    return true;
  });
  OpensAtTheThirdEvent(std::move(events), pty);
  EXPECT_NE(Report().find("not ready yet (Is a directory); trying again"), std::string::npos)
      << Report();
}

TEST(DeviceNotReadyError, NoPermissionBusyAndNotATerminalPassByWaiting) {
  for (int error : {EACCES, EPERM, EBUSY, ENOTTY, EISDIR, ELOOP}) {
    EXPECT_TRUE(DeviceNotReadyError(error)) << error;
  }
  for (int error : {0, ENOENT, EIO, EINVAL}) EXPECT_FALSE(DeviceNotReadyError(error)) << error;
}

TEST_F(Opener, WithoutWaitAMissingDeviceFailsAndAHangUpIsLeftToBeReported) {
  ServePortOpener opener(false, nullptr);
  EXPECT_EQ(OpenExit(opener.Open(session_, chosen_, report_)), kServeDeviceFailed);
  EXPECT_EQ(Report(),
            "vorn-serve: cannot open " + chosen_.device + ": No such file or directory\n");
  const Result<bool> reopened = opener.Reopen(session_, chosen_, report_);
  ASSERT_TRUE(reopened.Ok());  // no failure: the hang-up is left to be reported
  EXPECT_FALSE(reopened.Value());
}

TEST_F(Opener, AnInterruptEndsTheWait) {
  std::atomic<bool> interrupted{false};
  auto events = std::make_unique<ScriptedEvents>([&](int call, std::chrono::milliseconds) {
    if (call == 2) interrupted = true;  // as the signal handler does
    return false;
  });
  ServePortOpener opener(true, &interrupted, std::move(events), kEventsOnly);
  EXPECT_EQ(OpenExit(opener.Open(session_, chosen_, report_)), kServeInterrupted);
  EXPECT_FALSE(session_.Port().IsOpen());
}

}  // namespace
}  // namespace vorn::tools
