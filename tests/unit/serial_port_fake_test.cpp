// The serial port's failure paths, driven through a scripted device.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "port/port_session.h"
#include "runtime/message_box.h"
#include "runtime/window_message.h"
#include "serial/serial_port.h"

namespace vorn {
namespace {

using platform::DWORD;

struct Script {
  bool openFails = false;
  bool settingsRefused = false;
  int maskCallThatFails = 0;         // 1-based; 0 = none
  bool writeStalls = false;          // after half the bytes the line takes no more: the write waits
  std::vector<DWORD> outputWaiting;  // what OutputWaiting says, call by call; the last stays
};

// A script with one of its flags raised.
Script Scripted(bool Script::*flag) {
  Script script;
  script.*flag = true;
  return script;
}

// What the test reads of a device, also after the device is gone.
struct DeviceLog {
  std::vector<DWORD> purges;
  int timeoutSets = 0;
  int looks = 0;  // calls of a stalled write's hook
  bool destroyed = false;
};

// The driver's low-latency flag, which outlives each opened device as a real driver's does.
struct LowLatencyFlag {
  enum Driver { kKeepsIt, kHasNone, kRefusesIt, kDropsIt } driver = kKeepsIt;
  bool on = false;
  std::vector<bool> requests;  // every SetLowLatency, in order
};

// A device whose received bytes the test feeds in chunks; each chunk is one read.
class FakeDevice final : public platform::SerialDevice {
 public:
  FakeDevice(const Script& script, DeviceLog& log, LowLatencyFlag& flag)
      : script_(script), log_(log), flag_(flag) {}
  ~FakeDevice() override { log_.destroyed = true; }

  bool SetCommMask(DWORD mask) override {
    std::lock_guard g(lock_);
    ++maskCalls_;
    if (maskCalls_ == script_.maskCallThatFails) return false;
    mask_ = mask;
    changed_.notify_all();
    return true;
  }
  bool SetupComm(DWORD, DWORD) override { return true; }
  bool PurgeComm(DWORD flags) override {
    log_.purges.push_back(flags);
    return true;
  }
  bool SetCommTimeouts(const platform::COMMTIMEOUTS& t) override {
    timeouts = t;
    ++log_.timeoutSets;
    return true;
  }
  bool GetCommState(platform::DCB& dcb) override {
    dcb.BaudRate = 300;
    return true;
  }
  bool SetCommState(const platform::DCB& dcb) override {
    applied = dcb;
    return !script_.settingsRefused;
  }
  bool WaitCommEvent(DWORD& mask) override {
    std::unique_lock g(lock_);
    mask = 0;
    DWORD wanted = mask_;
    changed_.wait(g, [&] { return mask_ != wanted || mask_ == 0 || !chunks_.empty() || hungUp_; });
    if (mask_ != 0 && !chunks_.empty()) {
      mask = platform::EV_RXCHAR;
    } else if (mask_ != 0 && hungUp_) {
      ++failedWaits_;  // as a device gone away: every wait fails at once
      return false;
    }
    return true;
  }
  DWORD BytesWaiting() override {
    std::lock_guard g(lock_);
    return chunks_.empty() ? 0 : static_cast<DWORD>(chunks_.front().size());
  }
  bool ReadFile(platform::BYTE* buffer, DWORD size, DWORD& read) override {
    std::lock_guard g(lock_);
    read = 0;
    if (chunks_.empty()) return true;
    std::vector<platform::BYTE>& c = chunks_.front();
    read = std::min<DWORD>(size, static_cast<DWORD>(c.size()));
    std::copy(c.begin(), c.begin() + read, buffer);
    c.erase(c.begin(), c.begin() + read);
    if (c.empty()) chunks_.pop_front();
    return true;
  }
  bool WriteFile(const platform::BYTE*, DWORD size, DWORD& written,
                 const platform::KeepWaiting& keepWaiting) override {
    written = size / 2;  // the line stalls halfway
    if (!script_.writeStalls) return false;
    // A hook that never says stop would hang the test: give up after a while.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
      ++log_.looks;
      if (keepWaiting && !keepWaiting()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool GetLowLatency(bool& on) override {
    on = flag_.on;
    return flag_.driver != LowLatencyFlag::kHasNone;
  }
  bool SetLowLatency(bool on) override {
    flag_.requests.push_back(on);
    if (flag_.driver == LowLatencyFlag::kHasNone || flag_.driver == LowLatencyFlag::kRefusesIt) {
      return false;
    }
    if (flag_.driver == LowLatencyFlag::kKeepsIt) flag_.on = on;
    return true;
  }
  DWORD OutputWaiting() override {
    if (script_.outputWaiting.empty()) return 0;
    DWORD now = script_.outputWaiting.front();
    if (script_.outputWaiting.size() > 1)
      script_.outputWaiting.erase(script_.outputWaiting.begin());
    return now;
  }

  // Queued together, so one wake-up drains them all.
  void Arrive(std::vector<std::vector<platform::BYTE>> chunks) {
    std::lock_guard g(lock_);
    for (auto& c : chunks) chunks_.push_back(std::move(c));
    changed_.notify_all();
  }

  // The line goes after the bytes already arrived: they are still delivered first.
  void HangUp() {
    std::lock_guard g(lock_);
    hungUp_ = true;
    changed_.notify_all();
  }
  int FailedWaits() {
    std::lock_guard g(lock_);
    return failedWaits_;
  }

  platform::COMMTIMEOUTS timeouts;
  platform::DCB applied;

 private:
  Script script_;
  DeviceLog& log_;
  LowLatencyFlag& flag_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<platform::BYTE>> chunks_;
  DWORD mask_ = 0;
  int maskCalls_ = 0;
  bool hungUp_ = false;
  int failedWaits_ = 0;
};

class FakeDriver final : public platform::SerialDriver {
 public:
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string& name) override {
    opened.push_back(name);
    if (script.openFails) return Error(Failure::kOpen, ENOENT, "No such file or directory");
    log = DeviceLog{};
    auto device = std::make_unique<FakeDevice>(script, log, lowLatency);
    last = device.get();
    return std::unique_ptr<platform::SerialDevice>(std::move(device));
  }
  Script script;
  LowLatencyFlag lowLatency;
  DeviceLog log;  // of the device opened last
  FakeDevice* last = nullptr;
  std::vector<std::string> opened;
};

class RefusingStarter final : public platform::ThreadStarter {
 public:
  std::unique_ptr<platform::Thread> Start(std::function<void()>) override { return nullptr; }
};

class FakePort : public testing::Test {
 protected:
  FakePort()
      : main_(loop_, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
          notifications_.push_back({m, w});
        }) {
    g_hMainWnd = main_.Handle();
    platform::SetMessageBoxShower([this](const std::string& text) { boxes_.push_back(text); });
  }
  ~FakePort() override {
    platform::SetMessageBoxShower(nullptr);
    g_hMainWnd = platform::kNoWindow;
  }

  Status Open(CSerialPort& port, DWORD speed = 9600) {
    return port.Open("COM1", speed, 1, "8", "None", "1", 0, posting_);
  }
  // Runs the loop until the watcher has shown n boxes or posted n notifications.
  bool WaitFor(const std::function<bool()>& done) {
    return loop_.RunUntil(done, std::chrono::seconds(10));
  }

  platform::MessageLoop loop_;  // this thread is the user-interface thread
  platform::LoopWindow main_;
  PostingListener posting_;  // the application's: the watcher's news become posted messages
  FakeDriver driver_;
  std::vector<std::pair<platform::UINT, platform::WPARAM>> notifications_;
  std::vector<std::string> boxes_;
};

TEST_F(FakePort, OpenConfiguresTheDeviceAndStartsTheWatcher) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port, 9600));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(driver_.opened, std::vector<std::string>{"COM1"});
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutMultiplier, 2u);
  EXPECT_EQ(driver_.last->applied.BaudRate, 9600u);
  driver_.last->Arrive({{1, 2, 3}});
  ASSERT_TRUE(WaitFor([&] { return !notifications_.empty(); }));
  EXPECT_EQ(notifications_[0], std::make_pair(WM_COMM_RXCHAR, platform::WPARAM{1}));
  EXPECT_EQ(port.m_QueueRead.GetCount(), 3);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// The settings the user chose reach the device field by field, and the notifications carry
// the number the port was opened with.
TEST_F(FakePort, OpenWithPortSettingsAppliesEachOfThem) {
  PortSettings settings = DefaultPortSettings();
  settings.m_BaudRate = 57600;
  settings.m_DataBitsText = "7";
  settings.m_ParityText = "Even";
  settings.m_StopBitsText = "2";
  settings.m_FlowControl = 1;  // Xon/Xoff
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(port.Open("COM3", 3, settings, posting_));
  EXPECT_EQ(driver_.opened, std::vector<std::string>{"COM3"});
  const platform::DCB& dcb = driver_.last->applied;
  EXPECT_EQ(dcb.BaudRate, 57600u);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.Parity, platform::EVENPARITY);
  EXPECT_EQ(dcb.StopBits, platform::TWOSTOPBITS);
  EXPECT_EQ(dcb.fOutX, 1u);
  EXPECT_EQ(dcb.fInX, 1u);
  driver_.last->Arrive({{1}});
  ASSERT_TRUE(WaitFor([&] { return !notifications_.empty(); }));
  EXPECT_EQ(notifications_[0], std::make_pair(WM_COMM_RXCHAR, platform::WPARAM{3}));
  port.Close();
}

// Two ports served side by side each tell their own listener, never the main window; the
// watcher's boxes speak for whatever the opening thread speaks for.
TEST_F(FakePort, AListenerOfItsOwnHearsThePortAndItsBoxesKeepTheOpenersSource) {
  struct Recording final : PortListener {
    void BytesArrived(std::uint16_t portNumber) override {
      heard.push_back(portNumber);
      ++count;
    }
    void LineLost(std::uint16_t) override {}
    void Failed(std::uint16_t, const Error& error) override {
      platform::AfxMessageBox(error.Text());  // as the application's listener shows it
    }
    std::atomic<int> count{0};
    std::vector<std::uint16_t> heard;
  } own;
  int portA = 0;
  std::vector<const void*> sources;
  platform::SetMessageBoxShower(
      [&](const std::string&) { sources.push_back(platform::MessageBoxSource::Current()); });
  driver_.script.maskCallThatFails = 2;  // the watcher's own call: it shows its box
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  {
    platform::MessageBoxSource source(&portA);
    ASSERT_TRUE(port.Open("COM1", 9600, 7, "8", "None", "1", 0, own));
  }
  ASSERT_TRUE(WaitFor([&] { return !sources.empty(); }));
  EXPECT_EQ(sources, std::vector<const void*>{&portA});
  port.Close();
  driver_.script.maskCallThatFails = 0;
  ASSERT_TRUE(port.Open("COM1", 9600, 7, "8", "None", "1", 0, own));
  driver_.last->Arrive({{1}});
  for (int i = 0; i < 1000 && own.count == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  port.Close();  // joins the watcher: what it heard is complete
  EXPECT_EQ(own.heard, std::vector<std::uint16_t>{7});
  loop_.RunPending();
  EXPECT_TRUE(notifications_.empty());
}

TEST_F(FakePort, SpeedZeroFailsWithoutTouchingTheDevice) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  const Status opened = Open(port, 0);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(driver_.opened.empty());
  EXPECT_EQ(opened.What(), Failure::kSpeed);
}

// A port text past the settings' limit (a damaged config.ini) is refused by its length; one
// at the limit goes to the driver.
TEST_F(FakePort, PortNameLongerThanTheLimitIsRefusedBeforeTheDriver) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  const Status tooLong =
      port.Open(std::string(kPortTextLimit + 1, 'x'), 9600, 1, "8", "None", "1", 0, posting_);
  EXPECT_FALSE(tooLong);
  EXPECT_TRUE(driver_.opened.empty());
  EXPECT_EQ(tooLong.What(), Failure::kName);
  const std::string atLimit(kPortTextLimit, 'x');
  EXPECT_TRUE(port.Open(atLimit, 9600, 1, "8", "None", "1", 0, posting_));
  ASSERT_EQ(driver_.opened.size(), 1u);
  EXPECT_EQ(driver_.opened[0], atLimit);
  port.Close();
}

struct FailureCase {
  std::string name;
  Script script;
  bool refuseThread;
  Failure failure;
};

class OpenFailures : public FakePort, public testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailures, LeaveThePortClosedAndTheNextOpenWorks) {
  const FailureCase& c = GetParam();
  RefusingStarter refusing;
  platform::ThreadStarter& starter = c.refuseThread
                                         ? static_cast<platform::ThreadStarter&>(refusing)
                                         : platform::DefaultThreadStarter();
  {
    driver_.script = c.script;
    CSerialPort port(driver_, starter);
    const Status opened = Open(port);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(opened.What(), c.failure);
  }
  driver_.script = Script{};
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  EXPECT_TRUE(Open(port));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenFailures,
    testing::Values(FailureCase{"DeviceMissing", Scripted(&Script::openFails), false,
                                Failure::kOpen},
                    FailureCase{"SettingsRefused", Scripted(&Script::settingsRefused), false,
                                Failure::kLineSettings},
                    FailureCase{"WatcherNotStarted", Script{}, true, Failure::kThread}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

TEST_F(FakePort, WatcherSetUpFailureShowsOneBoxAndNeverPosts) {
  driver_.script.maskCallThatFails = 2;  // Open's own call succeeds, the watcher's fails
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));  // open without a watcher
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_, std::vector<std::string>{"Error while creating ThreadWatchComm, COM1"});
  driver_.last->Arrive({{1, 2, 3}});
  loop_.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(notifications_.empty());
  EXPECT_EQ(port.m_QueueRead.GetCount(), 0);
  port.Close();
}

TEST_F(FakePort, FullQueueDropsTheWholeChunkAndLaterChunksThatFitStillGoIn) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  std::vector<std::vector<platform::BYTE>> chunks;
  for (int i = 0; i < 3; ++i) chunks.emplace_back(4096, static_cast<platform::BYTE>(i));
  chunks.emplace_back(3711, 3);  // brings the queue to exactly 15999
  chunks.emplace_back(1, 4);     // one too many: dropped
  driver_.last->Arrive(std::move(chunks));
  ASSERT_TRUE(WaitFor([&] { return !notifications_.empty(); }));
  EXPECT_EQ(boxes_, std::vector<std::string>{"m_QueueRead FULL!"});
  EXPECT_EQ(port.m_QueueRead.GetCount(), 15999);
  std::uint8_t b = 0;
  for (int i = 0; i < 4096; ++i) port.m_QueueRead.Get(&b);
  driver_.last->Arrive({{5, 5}});
  ASSERT_TRUE(WaitFor([&] { return notifications_.size() == 2; }));
  EXPECT_EQ(port.m_QueueRead.GetCount(), 15999 - 4096 + 2);
  port.Close();
}

// An overflow shows one box, however many chunks it loses and however many drains it spans,
// also when the queue is emptied and overflows again; chunks lost after a pause of a second
// are another overflow, with a box of its own.
TEST_F(FakePort, OverflowShowsOneBoxUntilAPauseInTheLosses) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  auto chunks = [](int n) {
    return std::vector<std::vector<platform::BYTE>>(n, std::vector<platform::BYTE>(4096, 0x55));
  };
  std::size_t drains = 0;
  auto arrive = [&](std::vector<std::vector<platform::BYTE>> c) {  // one drain each
    driver_.last->Arrive(std::move(c));
    ++drains;
    return WaitFor([&] { return notifications_.size() == drains; });
  };
  ASSERT_TRUE(arrive(chunks(256)));  // 1 MiB of noise in one drain
  EXPECT_EQ(port.m_QueueRead.GetCount(), 3 * 4096);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(arrive(chunks(1)));  // nobody empties the queue
  std::uint8_t b = 0;
  while (port.m_QueueRead.Get(&b)) {
  }
  ASSERT_TRUE(arrive({{1, 2, 3}}));  // the line catches up for a moment
  EXPECT_EQ(port.m_QueueRead.GetCount(), 3);
  ASSERT_TRUE(arrive(chunks(8)));  // and the flood goes on
  EXPECT_EQ(boxes_, std::vector<std::string>{"m_QueueRead FULL!"});

  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(arrive(chunks(1)));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"m_QueueRead FULL!", "m_QueueRead FULL!"}));
  port.Close();
}

// The watcher's box is shown by the user-interface thread; Close, waiting for the watcher on
// that same thread, must still let it be shown and dismissed.
TEST_F(FakePort, CloseWhileTheWatcherWaitsForItsBoxDoesNotDeadlock) {
  std::atomic<bool> boxOpen{false};
  platform::SetMessageBoxShower([&](const std::string& text) {
    boxOpen = true;
    boxes_.push_back(text);
  });
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  driver_.last->Arrive(
      {std::vector<platform::BYTE>(16000, 1)});  // its last 4096-byte read overflows
  // Not running the loop: once draining, the watcher can only end after its box was shown.
  while (port.m_QueueRead.GetCount() < 3 * 4096) std::this_thread::yield();
  port.Close();
  EXPECT_TRUE(boxOpen);
  EXPECT_FALSE(port.IsOpen());
}

// Bytes from before the hang-up are announced first, the loss once however many waits fail
// after it, and Close still ends the watcher. Each open announces its own loss.
TEST_F(FakePort, LostLineIsAnnouncedOnceAfterTheBytesBeforeIt) {
  using Note = std::pair<platform::UINT, platform::WPARAM>;
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(port.Open("COM3", 9600, 3, "8", "None", "1", 0, posting_));
  driver_.last->Arrive({{1, 2, 3}});
  driver_.last->HangUp();
  ASSERT_TRUE(WaitFor([&] { return notifications_.size() == 2; }));
  for (int i = 0; i < 2000 && driver_.last->FailedWaits() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(driver_.last->FailedWaits(), 3);
  loop_.RunPending();  // a second announcement would be queued by now
  EXPECT_EQ(notifications_, (std::vector<Note>{{WM_COMM_RXCHAR, 3}, {WM_COMM_LINE_LOST, 3}}));
  EXPECT_EQ(port.m_QueueRead.GetCount(), 3);
  EXPECT_TRUE(boxes_.empty());
  port.Close();
  EXPECT_FALSE(port.IsOpen());

  ASSERT_TRUE(port.Open("COM3", 9600, 3, "8", "None", "1", 0, posting_));
  driver_.last->HangUp();
  ASSERT_TRUE(WaitFor([&] { return notifications_.size() == 3; }));
  EXPECT_EQ(notifications_.back(), (Note{WM_COMM_LINE_LOST, 3}));
  port.Close();
}

struct LowLatencyCase {
  std::string name;
  LowLatencyFlag::Driver driver;
  bool onBefore;
  bool ask;
  LowLatency result;
  std::vector<bool> requestsWhileOpen;  // what Open asked for
  std::vector<bool> requestsAfterClose;
};

class LowLatencyOnOpen : public FakePort, public testing::WithParamInterface<LowLatencyCase> {};

// The port opens whatever the driver says; Close gives back only what Open changed.
TEST_P(LowLatencyOnOpen, IsAskedForAndTheOldSettingGivenBack) {
  const LowLatencyCase& c = GetParam();
  driver_.lowLatency.driver = c.driver;
  driver_.lowLatency.on = c.onBefore;
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  port.AskLowLatency(c.ask);
  ASSERT_TRUE(Open(port));
  EXPECT_EQ(port.LowLatencyResult(), c.result);
  EXPECT_EQ(driver_.lowLatency.requests, c.requestsWhileOpen);
  port.Close();
  EXPECT_EQ(driver_.lowLatency.requests, c.requestsAfterClose);
  EXPECT_EQ(driver_.lowLatency.on, c.onBefore);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LowLatencyOnOpen,
                         testing::Values(LowLatencyCase{"OffIsSwitchedOnThenOff",
                                                        LowLatencyFlag::kKeepsIt,
                                                        false,
                                                        true,
                                                        LowLatency::kSet,
                                                        {true},
                                                        {true, false}},
                                         LowLatencyCase{"AlreadyOnIsLeftOn",
                                                        LowLatencyFlag::kKeepsIt,
                                                        true,
                                                        true,
                                                        LowLatency::kAlreadyOn,
                                                        {},
                                                        {}},
                                         LowLatencyCase{"NoSuchModeLikeAPty",
                                                        LowLatencyFlag::kHasNone,
                                                        false,
                                                        true,
                                                        LowLatency::kUnsupported,
                                                        {},
                                                        {}},
                                         LowLatencyCase{"RequestRefused",
                                                        LowLatencyFlag::kRefusesIt,
                                                        false,
                                                        true,
                                                        LowLatency::kUnsupported,
                                                        {true},
                                                        {true}},
                                         LowLatencyCase{"RequestTakenButNotKept",
                                                        LowLatencyFlag::kDropsIt,
                                                        false,
                                                        true,
                                                        LowLatency::kUnsupported,
                                                        {true},
                                                        {true}},
                                         LowLatencyCase{"NotAskedLeavesTheDriverAlone",
                                                        LowLatencyFlag::kKeepsIt,
                                                        false,
                                                        false,
                                                        LowLatency::kNotAsked,
                                                        {},
                                                        {}}),
                         [](const testing::TestParamInfo<LowLatencyCase>& p) {
                           return p.param.name;
                         });

// An open that fails after the request still gives the old setting back.
TEST_F(FakePort, LowLatencyIsGivenBackWhenTheWatcherCannotStart) {
  RefusingStarter refusing;
  CSerialPort port(driver_, refusing);
  EXPECT_FALSE(Open(port));
  EXPECT_EQ(driver_.lowLatency.requests, (std::vector<bool>{true, false}));
  EXPECT_FALSE(driver_.lowLatency.on);
}

TEST_F(FakePort, ShortWriteReturnsWhatWentOutAndDropsTheRestOfIt) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  const platform::BYTE data[10] = {};
  EXPECT_EQ(port.Write(data, 10), 0u);  // closed
  ASSERT_TRUE(Open(port));
  driver_.log.purges.clear();
  EXPECT_EQ(port.Write(data, 10), 5u);
  // What the driver still held of it would reach the target late, ahead of the next reply.
  EXPECT_EQ(driver_.log.purges,
            std::vector<DWORD>{platform::PURGE_TXABORT | platform::PURGE_TXCLEAR});
}

// The device's time-outs carry each write's deadline: count x multiplier + constant.
TEST_F(FakePort, EachWriteSetsItsDeadlineAsTheWriteConstant) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port, 115200));
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutConstant, 0u);  // as Open sets it
  std::vector<platform::BYTE> reply(65538);
  port.Write(reply.data(), 65538);
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutConstant, 13379u);  // 2 x 5.69 s + 2 s
  const int sets = driver_.log.timeoutSets;
  port.Write(reply.data(), 65538);
  EXPECT_EQ(driver_.log.timeoutSets, sets);  // unchanged deadline, not set again
  port.Write(reply.data(), 4);
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutConstant, 2001u);
}

TEST_F(FakePort, WriteAtTheTableSpeedsAddsOnlyWhatTheMultiplierLacks) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port, 19200));
  std::vector<platform::BYTE> reply(65538);
  port.Write(reply.data(), 65538);
  EXPECT_EQ(driver_.last->timeouts.WriteTotalTimeoutMultiplier, 1u);
  EXPECT_EQ(65538u + driver_.last->timeouts.WriteTotalTimeoutConstant, 70269u);
}

TEST_F(FakePort, HookThatSaysStopAbandonsAStalledWrite) {
  driver_.script.writeStalls = true;
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  int asked = 0;
  port.SetWaitHook([&] { return ++asked < 3; });
  const platform::BYTE data[10] = {};
  EXPECT_EQ(port.Write(data, 10), 5u);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(driver_.log.purges.back(), platform::PURGE_TXABORT | platform::PURGE_TXCLEAR);
  EXPECT_TRUE(port.IsOpen());
}

// A Disconnect or a hang-up handled while a write waits: the write still uses the device, so
// the device goes only when the write returns, and nothing else is written meanwhile.
TEST_F(FakePort, CloseFromInsideAWriteWaitLeavesTheDeviceToTheWrite) {
  driver_.script.writeStalls = true;
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  DWORD nested = 99;
  bool destroyedInWait = true;
  port.SetWaitHook([&] {
    const platform::BYTE other[4] = {};
    nested = port.Write(other, 4);
    port.Close();
    destroyedInWait = driver_.log.destroyed;
    return true;
  });
  const platform::BYTE data[10] = {};
  EXPECT_EQ(port.Write(data, 10), 5u);
  EXPECT_EQ(nested, 0u);  // no write inside a write's wait
  EXPECT_FALSE(destroyedInWait);
  EXPECT_EQ(driver_.log.looks, 1);  // the closed device is not waited on again
  EXPECT_TRUE(driver_.log.destroyed);
  EXPECT_EQ(driver_.log.purges.back(), platform::PURGE_ALL);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Write(data, 10), 0u);
}

struct DrainCase {
  std::string name;
  std::vector<DWORD> outputWaiting;
  bool hookStops;
  bool drained;
};

class Drain : public FakePort, public testing::WithParamInterface<DrainCase> {};

TEST_P(Drain, WaitsForTheDriversOutputWithinItsDeadline) {
  const DrainCase& c = GetParam();
  driver_.script.outputWaiting = c.outputWaiting;
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  EXPECT_TRUE(port.DrainOutput());  // closed: nothing to send
  ASSERT_TRUE(Open(port, 256000));
  int asked = 0;
  port.SetWaitHook([&] {
    ++asked;
    return !c.hookStops;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.DrainOutput(), c.drained);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // a hang
  if (c.hookStops) {
    EXPECT_EQ(asked, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Drain,
                         testing::Values(DrainCase{"Sent", {3000, 2000, 1000, 0}, false, true},
                                         DrainCase{"NothingWaiting", {0}, false, true},
                                         // 10 bytes at 256000: 2 s and a little, then it gives up.
                                         DrainCase{"LineStuckUntilTheDeadline", {10}, false, false},
                                         DrainCase{"StoppedByTheHook", {10}, true, false}),
                         [](const testing::TestParamInfo<DrainCase>& p) { return p.param.name; });

TEST_F(FakePort, CloseKeepingOutputPurgesOnlyTheInput) {
  CSerialPort port(driver_, platform::DefaultThreadStarter());
  ASSERT_TRUE(Open(port));
  port.Close(PendingOutput::kKeep);
  EXPECT_EQ(driver_.log.purges.back(), platform::PURGE_RXABORT | platform::PURGE_RXCLEAR);
  ASSERT_TRUE(Open(port));
  port.Close();
  EXPECT_EQ(driver_.log.purges.back(), platform::PURGE_ALL);
}

// A driver that ignores a change of the event mask and ends a wait only when it is cancelled,
// as some Windows drivers do with SetCommMask(0). With startLate its wait begins only once
// Close has begun: the watcher loaded the mask before Close cleared it.
class DeafDevice final : public platform::SerialDevice {
 public:
  explicit DeafDevice(bool startLate) : startLate_(startLate) {}
  bool SetCommMask(DWORD mask) override {
    std::lock_guard<std::mutex> lock(m_);
    if (mask == 0) closeBegan_ = true;
    changed_.notify_all();
    return true;  // and the wait goes on
  }
  bool SetupComm(DWORD, DWORD) override { return true; }
  bool PurgeComm(DWORD) override { return true; }
  bool SetCommTimeouts(const platform::COMMTIMEOUTS&) override { return true; }
  bool GetCommState(platform::DCB&) override { return true; }
  bool SetCommState(const platform::DCB&) override { return true; }
  bool WaitCommEvent(DWORD& mask) override {
    mask = 0;
    std::unique_lock<std::mutex> lock(m_);
    ++waits_;
    changed_.notify_all();
    if (startLate_) changed_.wait(lock, [this] { return closeBegan_ || rescued_; });
    changed_.wait(lock, [this] { return cancelled_ || rescued_; });
    return true;
  }
  void CancelWait() override {
    std::lock_guard<std::mutex> lock(m_);
    cancelled_ = true;  // this wait and every later one
    changed_.notify_all();
  }
  DWORD BytesWaiting() override { return 0; }
  bool ReadFile(platform::BYTE*, DWORD, DWORD& read) override {
    read = 0;
    return true;
  }
  bool WriteFile(const platform::BYTE*, DWORD, DWORD& written,
                 const platform::KeepWaiting&) override {
    written = 0;
    return false;
  }

  bool AwaitWait() {
    std::unique_lock<std::mutex> lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waits_ > 0; });
  }
  // Ends the wait for a test that would hang otherwise.
  void Rescue() {
    std::lock_guard<std::mutex> lock(m_);
    rescued_ = true;
    changed_.notify_all();
  }

 private:
  const bool startLate_;
  std::mutex m_;
  std::condition_variable changed_;
  int waits_ = 0;
  bool closeBegan_ = false, cancelled_ = false, rescued_ = false;
};

class DeafDriver final : public platform::SerialDriver {
 public:
  explicit DeafDriver(bool startLate) : startLate_(startLate) {}
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string&) override {
    auto device = std::make_unique<DeafDevice>(startLate_);
    last = device.get();
    return std::unique_ptr<platform::SerialDevice>(std::move(device));
  }
  DeafDevice* last = nullptr;

 private:
  const bool startLate_;
};

class CloseOnADeafDriver : public FakePort, public testing::WithParamInterface<bool> {};

// Disconnect, Exit and vorn-serve's end all close the port: Close returns whatever the driver
// does with the mask, also when the watcher's wait only starts once Close has begun.
TEST_P(CloseOnADeafDriver, ReturnsByCancellingTheWait) {
  DeafDriver driver(GetParam());
  CSerialPort port(driver, platform::DefaultThreadStarter());
  ASSERT_TRUE(port.Open("COM1", 9600, 1, "8", "None", "1", 0, posting_));
  if (!GetParam()) {
    ASSERT_TRUE(driver.last->AwaitWait());
  }
  std::atomic<bool> closed{false}, rescued{false};
  DeafDevice* device = driver.last;
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !closed; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!closed) {
      rescued = true;
      device->Rescue();
    }
  });
  port.Close();
  closed = true;
  watchdog.join();
  EXPECT_FALSE(rescued) << "Close returned only because the test ended the wait";
  EXPECT_FALSE(port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(WaitStarted, CloseOnADeafDriver, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& started) {
                           return started.param ? "AfterCloseBegan" : "BeforeClose";
                         });

}  // namespace
}  // namespace vorn
