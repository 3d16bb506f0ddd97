// The Win32 serial backend under Wine, against the pty peer (pty_peer.cpp) on the Linux side
// of the line. pty-line-run starts the peer and checks where the port leads before this runs;
// it names the port in VORN_TEST_PORT. What a pty under Wine cannot show (a blocking event
// wait, exclusive use, odd speeds) is not asked of it here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "line_pattern.h"
#include "messages.h"
#include "port/port_session.h"
#include "runtime/window_message.h"
#include "serial/line_settings.h"
#include "serial/serial_port.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using platform::DWORD;
using Bytes = std::vector<std::uint8_t>;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Bytes Command(char command, std::initializer_list<std::uint32_t> operands) {
  Bytes out{static_cast<std::uint8_t>(command)};
  for (std::uint32_t v : operands) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return out;
}

Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
  wine_line::Pattern pattern(seed);
  Bytes out(count);
  for (auto& b : out) b = pattern.Next();
  return out;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts the event waits of the devices it opens: a watcher that pauses after a failed wait
// makes a few dozen a second, one that spins makes thousands.
class CountingDevice final : public platform::SerialDevice {
 public:
  CountingDevice(std::unique_ptr<platform::SerialDevice> device, std::atomic<int>& waits)
      : device_(std::move(device)), waits_(waits) {}
  bool SetCommMask(DWORD mask) override { return device_->SetCommMask(mask); }
  bool SetupComm(DWORD in, DWORD out) override { return device_->SetupComm(in, out); }
  bool PurgeComm(DWORD flags) override { return device_->PurgeComm(flags); }
  bool SetCommTimeouts(const platform::COMMTIMEOUTS& t) override {
    return device_->SetCommTimeouts(t);
  }
  bool GetCommState(platform::DCB& dcb) override { return device_->GetCommState(dcb); }
  bool SetCommState(const platform::DCB& dcb) override { return device_->SetCommState(dcb); }
  bool WaitCommEvent(DWORD& mask) override {
    ++waits_;
    return device_->WaitCommEvent(mask);
  }
  DWORD BytesWaiting() override { return device_->BytesWaiting(); }
  bool ReadFile(platform::BYTE* b, DWORD size, DWORD& read) override {
    return device_->ReadFile(b, size, read);
  }
  bool WriteFile(const platform::BYTE* b, DWORD size, DWORD& written,
                 const platform::KeepWaiting& keepWaiting) override {
    return device_->WriteFile(b, size, written, keepWaiting);
  }
  DWORD OutputWaiting() override { return device_->OutputWaiting(); }
  bool HungUp() override { return device_->HungUp(); }

 private:
  std::unique_ptr<platform::SerialDevice> device_;
  std::atomic<int>& waits_;
};

// The system's device by name; null when it does not open.
std::unique_ptr<platform::SerialDevice> SystemDevice(const std::string& name) {
  Result<std::unique_ptr<platform::SerialDevice>> device =
      platform::SystemSerialDriver().Open(name);
  return device ? std::move(device.Value()) : nullptr;
}

class CountingDriver final : public platform::SerialDriver {
 public:
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string& name) override {
    Result<std::unique_ptr<platform::SerialDevice>> device =
        platform::SystemSerialDriver().Open(name);
    if (!device) return device;
    return std::unique_ptr<platform::SerialDevice>(
        std::make_unique<CountingDevice>(std::move(device.Value()), waits_));
  }
  int Waits() const { return waits_.load(); }

 private:
  std::atomic<int> waits_{0};
};

class WineLine : public testing::Test {
 protected:
  WineLine()
      : main_(loop_, [this](platform::UINT m, platform::WPARAM, platform::LPARAM) {
          if (m == WM_COMM_LINE_LOST) ++linesLost_;
          if (m != WM_COMM_RXCHAR || !port_) return;
          std::uint8_t b = 0;
          while (port_->m_QueueRead.Get(&b)) received_.push_back(b);
        }) {
    g_hMainWnd = main_.Handle();
  }
  ~WineLine() override { g_hMainWnd = platform::kNoWindow; }

  void SetUp() override {
    name_ = Env("VORN_TEST_PORT");
    missing_ = Env("VORN_TEST_MISSING_PORT");
    ASSERT_FALSE(name_.empty() || missing_.empty())
        << "run through tests/wine/pty-line-run, which first checks where the port leads";
  }

  Status Open(CSerialPort& port, DWORD speed = 115200, const std::string& dataBits = "8") {
    port_ = &port;
    return port.Open(name_, speed, 40, dataBits, "None", "1", 0, posting_);
  }

  // The device alone, set up as Open sets it, with no watcher taking what arrives.
  std::unique_ptr<platform::SerialDevice> OpenDevice(
      platform::COMMTIMEOUTS timeouts = PortTimeouts(115200)) {
    auto device = SystemDevice(name_);
    if (!device) return nullptr;
    device->SetupComm(kDriverBufferSize, kDriverBufferSize);
    device->PurgeComm(platform::PURGE_ALL);
    device->SetCommTimeouts(timeouts);
    platform::DCB dcb{};
    dcb.DCBlength = 28;
    device->GetCommState(dcb);
    ApplyLineSettings(dcb, 115200, "8", "None", "1", 0);
    if (!device->SetCommState(dcb)) return nullptr;
    return device;
  }

  static bool WriteAll(platform::SerialDevice& device, const Bytes& bytes) {
    DWORD written = 0;
    return device.WriteFile(bytes.data(), static_cast<DWORD>(bytes.size()), written, {}) &&
           written == bytes.size();
  }

  // Reads what arrives, as it waits, until count bytes have come or the time is up.
  static Bytes ReadArriving(platform::SerialDevice& device, std::size_t count,
                            std::chrono::milliseconds limit = 10s) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      if (device.BytesWaiting() == 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      std::uint8_t buffer[4096];
      DWORD read = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - got.size(), sizeof buffer));
      if (!device.ReadFile(buffer, want, read)) break;
      got.insert(got.end(), buffer, buffer + read);
    }
    return got;
  }

  bool Received(std::size_t count, std::chrono::milliseconds limit = 30s) {
    return loop_.RunUntil([&] { return received_.size() >= count; }, limit);
  }

  platform::MessageLoop loop_;
  platform::LoopWindow main_;
  PostingListener posting_;  // the application's: the watcher's news become posted messages
  CSerialPort* port_ = nullptr;
  Bytes received_;
  int linesLost_ = 0;
  std::string name_;
  std::string missing_;
};

TEST_F(WineLine, OpensTheMappedPortAgainAndAgainAndRefusesAMissingOne) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(Open(port));

  CSerialPort missing;
  const Status opened = missing.Open(missing_, 115200, 41, "8", "None", "1", 0, posting_);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(opened.What(), Failure::kOpen);
  EXPECT_NE(opened.System(), 0);
}

class WineSpeed : public WineLine, public testing::WithParamInterface<DWORD> {};

TEST_P(WineSpeed, IsSetAndReadBack) {
  auto device = SystemDevice(name_);
  ASSERT_NE(device, nullptr);
  platform::DCB dcb{};
  dcb.DCBlength = 28;
  ASSERT_TRUE(device->GetCommState(dcb));
  ApplyLineSettings(dcb, GetParam(), "8", "None", "1", 0);
  ASSERT_TRUE(device->SetCommState(dcb));
  platform::DCB back{};
  ASSERT_TRUE(device->GetCommState(back));
  EXPECT_EQ(back.BaudRate, GetParam());
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, platform::NOPARITY);
  EXPECT_EQ(back.StopBits, platform::ONESTOPBIT);
  device.reset();

  CSerialPort port;
  EXPECT_TRUE(Open(port, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Standard, WineSpeed,
                         testing::Values(110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 19200u,
                                         38400u, 57600u, 115200u));

// 4 data bits no device takes; 14400 bit/s a pty under Wine keeps as 38400, which only the
// read-back catches. Either way the port is closed again, ready for the next Open.
TEST_F(WineLine, SettingsNotTakenFailTheOpenAndLeaveThePortClosed) {
  CSerialPort port;
  const Status fourBits = Open(port, 115200, "4");
  EXPECT_FALSE(fourBits);
  EXPECT_EQ(fourBits.What(), Failure::kLineSettings);
  const Status notKept = Open(port, 14400);
  EXPECT_FALSE(notKept);
  EXPECT_EQ(notKept.What(), Failure::kLineSettings);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Open(port));
}

TEST_F(WineLine, ReadTakesWhatIsWaitingAndStartsNoReadWhenNothingIs) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  std::uint8_t buffer[4096];
  DWORD read = 99;
  EXPECT_TRUE(device->ReadFile(buffer, sizeof buffer, read));
  EXPECT_EQ(read, 0u);

  ASSERT_TRUE(WriteAll(*device, Command('S', {10, 7})));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (device->BytesWaiting() < 10 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(device->BytesWaiting(), 10u);
  EXPECT_TRUE(device->ReadFile(buffer, sizeof buffer, read));
  ASSERT_EQ(read, 10u);
  EXPECT_EQ(Bytes(buffer, buffer + read), PatternBytes(10, 7));
  EXPECT_EQ(device->BytesWaiting(), 0u);
}

TEST_F(WineLine, WriteReachesTheFarSideWhole) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(WriteAll(*device, Joined(Command('C', {50000, 3}), PatternBytes(50000, 3))));
  EXPECT_EQ(ReadArriving(*device, 1), Bytes{'K'});
}

// A burst larger than one read, below what the queue holds; then a reply the far side checks.
TEST_F(WineLine, WatcherQueuesWhatArrivesInOrderAndThePortWrites) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  const Bytes ask = Command('S', {12000, 11});
  ASSERT_EQ(port.Write(ask.data(), static_cast<DWORD>(ask.size())), ask.size());
  ASSERT_TRUE(Received(12000)) << received_.size() << " bytes came";
  EXPECT_EQ(received_, PatternBytes(12000, 11));

  received_.clear();
  const Bytes reply = Joined(Command('C', {100000, 5}), PatternBytes(100000, 5));
  EXPECT_EQ(port.Write(reply.data(), static_cast<DWORD>(reply.size())), reply.size());
  ASSERT_TRUE(Received(1));
  EXPECT_EQ(received_, Bytes{'K'});
  EXPECT_EQ(linesLost_, 0);
}

TEST_F(WineLine, WriteTimesOutWhileTheFarSideDoesNotRead) {
  platform::COMMTIMEOUTS timeouts = PortTimeouts(115200);
  timeouts.WriteTotalTimeoutConstant = 500;
  auto device = OpenDevice(timeouts);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(WriteAll(*device, Command('Q', {2000})));

  // Far more than the pty holds: only the time-out can end this write before the peer reads.
  const Bytes block = PatternBytes(1 << 20, 9);
  DWORD written = 0;
  auto write = std::async(std::launch::async, [&] {
    return device->WriteFile(block.data(), static_cast<DWORD>(block.size()), written, {});
  });
  ASSERT_EQ(write.wait_for(30s), std::future_status::ready) << "the write did not end";
  EXPECT_FALSE(write.get());
  EXPECT_LT(written, block.size());
  EXPECT_EQ(ReadArriving(*device, 1), Bytes{'R'});  // the peer read again and threw it away
}

// A write without a time-out that its owner gives up: had it waited, the peer would have
// taken it whole once it read again.
TEST_F(WineLine, WriteThatItsOwnerGivesUpIsCancelled) {
  auto device = OpenDevice();  // 115200 bit/s: no write time-out
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(WriteAll(*device, Command('Q', {2000})));

  const Bytes block = PatternBytes(1 << 20, 13);
  const auto giveUpAt = std::chrono::steady_clock::now() + 300ms;
  int asked = 0;
  DWORD written = 0;
  auto write = std::async(std::launch::async, [&] {
    return device->WriteFile(block.data(), static_cast<DWORD>(block.size()), written, [&] {
      ++asked;
      return std::chrono::steady_clock::now() < giveUpAt;
    });
  });
  ASSERT_EQ(write.wait_for(30s), std::future_status::ready) << "the write did not end";
  EXPECT_FALSE(write.get());
  EXPECT_LT(written, block.size());
  EXPECT_GT(asked, 1) << "the owner was asked between slices of the wait";
  EXPECT_EQ(ReadArriving(*device, 1), Bytes{'R'});
}

// The port's own write, as the application and vorn-serve make it: its wait hook gives up,
// and what the driver still held of the reply is discarded.
TEST_F(WineLine, PortWriteEndsWhenItsWaitHookGivesUp) {
  CSerialPort port;
  ASSERT_TRUE(Open(port));
  const Bytes quiet = Command('Q', {2000});
  ASSERT_EQ(port.Write(quiet.data(), static_cast<DWORD>(quiet.size())), quiet.size());
  const auto giveUpAt = std::chrono::steady_clock::now() + 300ms;
  port.SetWaitHook([&] { return std::chrono::steady_clock::now() < giveUpAt; });
  const Bytes block = PatternBytes(1 << 20, 17);
  auto write = std::async(std::launch::async, [&] {
    return port.Write(block.data(), static_cast<DWORD>(block.size()));
  });
  ASSERT_EQ(write.wait_for(30s), std::future_status::ready) << "the write did not end";
  EXPECT_LT(write.get(), block.size());
  port.SetWaitHook(nullptr);
  ASSERT_TRUE(Received(1));
  EXPECT_EQ(received_, Bytes{'R'});
}

// As terminal programs do: the port is left with the settings it was found with.
TEST_F(WineLine, ClosingGivesBackTheLineSettingsTheDeviceHad) {
  platform::DCB before{};
  {
    auto device = SystemDevice(name_);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->GetCommState(before));
  }
  const DWORD other = before.BaudRate == 57600 ? 19200 : 57600;
  CSerialPort port;
  ASSERT_TRUE(Open(port, other));
  port.Close();

  auto device = SystemDevice(name_);
  ASSERT_NE(device, nullptr);
  platform::DCB after{};
  ASSERT_TRUE(device->GetCommState(after));
  EXPECT_EQ(after.BaudRate, before.BaudRate);
  EXPECT_EQ(after.ByteSize, before.ByteSize);
  EXPECT_EQ(after.StopBits, before.StopBits);
}

// Run on its own: the peer hangs up for good.
TEST_F(WineLine, HangUpIsToldOnceFailsWritesWithoutSpinningAndCloseStillWorks) {
  CountingDriver driver;
  CSerialPort port(driver, platform::DefaultThreadStarter());
  port_ = &port;
  ASSERT_TRUE(port.Open(name_, 115200, 40, "8", "None", "1", 0, posting_));

  // Under Wine every wait fails at once, idle or not: a live line must neither be taken for
  // a lost one nor be spun on.
  int before = driver.Waits();
  loop_.RunUntil([] { return false; }, 1s);
  EXPECT_LT(driver.Waits() - before, 200) << "the watcher spins on an idle line";
  EXPECT_FALSE(port.LineHungUp());
  EXPECT_EQ(linesLost_, 0) << "a live line was reported lost";

  const Bytes hangUp = Command('H', {});
  ASSERT_EQ(port.Write(hangUp.data(), 1), 1u);
  EXPECT_TRUE(loop_.RunUntil([&] { return linesLost_ > 0; }, 10s)) << "the hang-up was not told";
  EXPECT_TRUE(port.LineHungUp());
  const Bytes more = PatternBytes(16, 1);
  EXPECT_LT(port.Write(more.data(), 16), 16u);

  before = driver.Waits();
  loop_.RunUntil([] { return false; }, 1s);
  EXPECT_LT(driver.Waits() - before, 200) << "the watcher spins on a hung-up line";
  EXPECT_EQ(linesLost_, 1) << "the hang-up is told once";
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace vorn
