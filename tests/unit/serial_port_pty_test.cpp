// The serial port on real pseudo-terminal pairs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "messages.h"
#include "port/port_session.h"
#include "runtime/window_message.h"
#include "serial/serial_port.h"
#include "sim/pty_pair.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class PtyPort : public testing::Test {
 protected:
  PtyPort()
      : main_(loop_, [this](platform::UINT m, platform::WPARAM, platform::LPARAM) {
          if (m == WM_COMM_RXCHAR) ++notifications_;
        }) {
    g_hMainWnd = main_.Handle();
  }
  ~PtyPort() override { g_hMainWnd = platform::kNoWindow; }

  void SetUp() override { ASSERT_TRUE(pty_.Create()); }

  Status Open(CSerialPort& port, const std::string& dataBits = "8", const std::string& stop = "1",
              platform::DWORD speed = 115200, const std::string& name = "") {
    return port.Open(name.empty() ? pty_.NearPath() : name, speed, 1, dataBits, "None", stop, 0,
                     posting_);
  }

  void SendFromTarget(const Bytes& bytes) {
    ASSERT_EQ(write(pty_.Far(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  Bytes ReadAtTarget(std::size_t count) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{pty_.Far(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      std::uint8_t buf[4096];
      ssize_t n = read(pty_.Far(), buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  static Bytes Drained(CSerialPort& port) {
    Bytes out;
    std::uint8_t b = 0;
    while (port.m_QueueRead.Get(&b)) out.push_back(b);
    return out;
  }

  platform::MessageLoop loop_;
  platform::LoopWindow main_;
  PostingListener posting_;  // the application's: the watcher's news become posted messages
  sim::PtyPair pty_;
  int notifications_ = 0;
};

TEST_F(PtyPort, OpensClosesAndReopens) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  EXPECT_TRUE(port.IsOpen());
  // A pty keeps no serial info: the request for low latency is turned away, silently.
  EXPECT_EQ(port.LowLatencyResult(), LowLatency::kUnsupported);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  port.Close();  // a second Close does nothing
  ASSERT_TRUE(Open(port));
}

TEST_F(PtyPort, BytesFromTheTargetReachTheQueueWithANotification) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  SendFromTarget({0x02, 0x00, 0x01, 0x03, 0x00});
  ASSERT_TRUE(loop_.RunUntil([&] { return port.m_QueueRead.GetCount() == 5; }, 5s));
  ASSERT_TRUE(loop_.RunUntil([&] { return notifications_ >= 1; }, 5s));
  EXPECT_EQ(Drained(port), (Bytes{0x02, 0x00, 0x01, 0x03, 0x00}));
  // Each batch is followed by a notification; a notification never comes without a batch.
  int before = notifications_;
  SendFromTarget({0x11});
  ASSERT_TRUE(loop_.RunUntil([&] { return notifications_ > before; }, 5s));
  EXPECT_EQ(Drained(port), Bytes{0x11});
  loop_.RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(notifications_, before + 1);
}

TEST_F(PtyPort, WriteReturnsTheCountAndTheTargetGetsTheBytes) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  Bytes data(10000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  // The pty buffers less than this; the target reads while the write waits for room.
  std::vector<std::uint8_t> got;
  std::thread reader([&] { got = ReadAtTarget(data.size()); });
  EXPECT_EQ(port.Write(data.data(), static_cast<platform::DWORD>(data.size())), data.size());
  reader.join();
  EXPECT_EQ(got, data);
}

TEST_F(PtyPort, ReadWithNothingWaitingReturnsZero) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  std::uint8_t buf[16];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  port.Close();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
}

TEST_F(PtyPort, MissingDeviceFails) {
  CSerialPort port;
  const Status opened =
      port.Open("/dev/vorn-no-such-device", 9600, 1, "8", "None", "1", 0, posting_);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.What(), Failure::kOpen);
  EXPECT_EQ(opened.System(), ENOENT);
}

TEST_F(PtyPort, DeviceHeldByAnotherOpenFailsUntilReleased) {
  CSerialPort first, second;
  ASSERT_TRUE(Open(first));
  const Status held = Open(second);
  EXPECT_FALSE(held);
  EXPECT_EQ(held.System(), EBUSY);
  first.Close();
  EXPECT_TRUE(Open(second));
}

TEST_F(PtyPort, Com1ResolvesThroughALinkInTheWorkingDirectory) {
  CSerialPort port;
  {
    testing_support::TempDir dir(testing_support::TempDir::kEnter);
    std::filesystem::create_symlink(pty_.NearPath(), "COM1");
    ASSERT_TRUE(Open(port, "8", "1", 115200, "COM1"));
  }
  SendFromTarget({0x42});
  EXPECT_TRUE(loop_.RunUntil([&] { return port.m_QueueRead.GetCount() == 1; }, 5s));
}

struct Refused {
  std::string dataBits, stopBits;
};

class RefusedSettings : public PtyPort, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedSettings, FailTheOpenAndLeaveTheDeviceFree) {
  CSerialPort port;
  const Status opened = Open(port, GetParam().dataBits, GetParam().stopBits);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.What(), Failure::kLineSettings);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Open(port));
}

INSTANTIATE_TEST_SUITE_P(Settings, RefusedSettings,
                         testing::Values(Refused{"4", "1"}, Refused{"8", "1.5"}, Refused{"5", "2"},
                                         Refused{"9", "1"}));

class OfferedSpeed : public PtyPort, public testing::WithParamInterface<platform::DWORD> {};

TEST_P(OfferedSpeed, IsTakenByTheDevice) {
  CSerialPort port;
  EXPECT_TRUE(Open(port, "8", "1", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Speeds, OfferedSpeed,
                         testing::Values(110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 28800,
                                         38400, 56000, 57600, 115200, 128000, 256000));

TEST_F(PtyPort, CloseDuringAWaitReturnsPromptlyAndPostsNothing) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  loop_.RunUntil([] { return false; }, 50ms);  // the watcher is waiting now
  port.Close();
  loop_.RunUntil([] { return false; }, 50ms);
  EXPECT_EQ(notifications_, 0);
}

TEST_F(PtyPort, DestroyingAnOpenPortStopsItsWatcher) {
  {
    CSerialPort port;
    ASSERT_TRUE(Open(port));
  }
  // The device is free again, so nothing holds it any more.
  CSerialPort again;
  EXPECT_TRUE(Open(again));
}

TEST_F(PtyPort, QueuedBytesSurviveCloseAndOpen) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  SendFromTarget({1, 2, 3});
  ASSERT_TRUE(loop_.RunUntil([&] { return port.m_QueueRead.GetCount() == 3; }, 5s));
  port.Close();
  ASSERT_TRUE(Open(port));
  SendFromTarget({4});
  ASSERT_TRUE(loop_.RunUntil([&] { return port.m_QueueRead.GetCount() == 4; }, 5s));
  EXPECT_EQ(Drained(port), (Bytes{1, 2, 3, 4}));
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A hung-up line makes every wait fail at once; the watcher must not spin on it.
TEST_F(PtyPort, HungUpLineDoesNotSpinAndCloseStillWorks) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  pty_.CloseFar();
  double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(1s);
  double used = ProcessCpuSeconds() - before;
  EXPECT_LT(used, 0.25) << "the watcher used " << used << " s of CPU in one second";
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// A terminal's settings as a program would leave them: cooked, echoing, at 9600 bit/s.
termios TerminalSettings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  cfsetspeed(&t, B9600);
  return t;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A program that opens a terminal hands it back as it found it, not raw and silent.
TEST_F(PtyPort, LineSettingsBeforeTheOpenAreBackAfterTheClose) {
  // The far side's settings calls reach the near side's settings on a pty.
  termios before = TerminalSettings(pty_.Far());
  ASSERT_EQ(tcsetattr(pty_.Far(), TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(pty_.Far(), &before), 0);
  for (bool destroyOpen : {false, true}) {
    SCOPED_TRACE(destroyOpen ? "destroyed while open" : "closed");
    auto port = std::make_unique<CSerialPort>();
    ASSERT_TRUE(Open(*port, "7", "2", 115200));
    termios during{};
    ASSERT_EQ(tcgetattr(pty_.Far(), &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO);  // raw while open
    if (!destroyOpen) port->Close();
    port.reset();
    termios after{};
    ASSERT_EQ(tcgetattr(pty_.Far(), &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
  }
}

// A far side that stops reading: the write looks up from its wait every few tens of
// milliseconds, stops when told, and drops the rest, also what the driver still held of it.
TEST_F(PtyPort, WriteToALineThatDoesNotDrainAsksItsHookAndStopsWhenTold) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  int asked = 0;
  port.SetWaitHook([&] { return ++asked < 5; });
  Bytes reply(65538);
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i % 251);
  const platform::DWORD written = port.Write(reply.data(), 65538);
  EXPECT_EQ(asked, 5);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 65538u);
  // The target, reading again, finds no more than a start of that reply (a pty keeps what
  // its far side's line discipline already holds), then the next write whole.
  Bytes late;
  std::uint8_t buf[4096];
  for (pollfd p{pty_.Far(), POLLIN, 0}; poll(&p, 1, 200) > 0;) {
    ssize_t n = read(pty_.Far(), buf, sizeof buf);
    if (n <= 0) break;
    late.insert(late.end(), buf, buf + n);
  }
  EXPECT_LT(late.size(), written);
  EXPECT_TRUE(std::equal(late.begin(), late.end(), reply.begin()));
  const Bytes next = {0x02, 0x01, 0x0A, 0x03};
  std::thread reader([&] { EXPECT_EQ(ReadAtTarget(next.size()), next); });
  EXPECT_EQ(port.Write(next.data(), 4), 4u);
  reader.join();
}

}  // namespace
}  // namespace vorn
