// What the POSIX serial code shares: COMn names, telling a pty, poll deadlines, and the line
// settings of a tty opened outside the serial port.
#include "os/tty_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "os/serial_device.h"
#include "os/termios2_linux.h"
#include "sim/pty_pair.h"
#include "support/temp_dir.h"

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ComPortNumber, AnyComNumber) {
  EXPECT_EQ(ComPortNumber("COM1"), 1);
  EXPECT_EQ(ComPortNumber("COM4"), 4);
  EXPECT_EQ(ComPortNumber("COM5"), 5);
  EXPECT_EQ(ComPortNumber("COM12"), 12);
  EXPECT_EQ(ComPortNumber("COM65535"), 65535);
  for (const char* other :
       {"COM0", "COM01", "COM65536", "COM1x", "com1", "COM", "./COM1", "/dev/ttyS0", ""}) {
    EXPECT_EQ(ComPortNumber(other), 0) << other;
  }
}

TEST(IsPtySlave, OnlyTheNearSideOfAPty) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  const int nearSide = open(pty.NearPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(nearSide, 0);
  EXPECT_TRUE(IsPtySlave(nearSide));
  EXPECT_FALSE(IsPtySlave(pty.Far()));
  close(nearSide);

  testing_support::TempDir dir;
  std::ofstream(dir.File("plain")) << "x";
  const int plain = open(dir.File("plain").c_str(), O_RDONLY | O_CLOEXEC);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  EXPECT_FALSE(IsPtySlave(plain));
  EXPECT_FALSE(IsPtySlave(pipeEnds[0]));
  EXPECT_FALSE(IsPtySlave(-1));
  close(plain);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(PollTimeout, NoneLeftOnceTheDeadlineHasPassed) {
  EXPECT_EQ(PollTimeout(Clock::now()), 0);
  EXPECT_EQ(PollTimeout(Clock::now() - 1s), 0);
  EXPECT_EQ(PollTimeout(Clock::now() + 24h * 1000), 1'000'000'000);  // longest; waited again
}

// Rounded down, a deadline less than a millisecond away would give a time-out of 0, and the
// caller would give up before its deadline.
TEST(PollTimeout, APollNeverReturnsBeforeItsDeadline) {
  for (auto ahead : {1us, 300us, 999us, 1001us, 2500us}) {
    const auto deadline = Clock::now() + ahead;
    const int timeout = PollTimeout(deadline);
    EXPECT_GE(timeout, 1);
    poll(nullptr, 0, timeout);
    EXPECT_GE(Clock::now(), deadline) << ahead.count() << " us ahead";
  }
}

// A pty always reports 8 data bits without parity: the settings of one opened outside the
// port are judged as the port judges them there.
TEST(TtySettings, APtyTakesWhatItCannotReportBack) {
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  const int fd = open(pty.NearPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DCB dcb;
  ASSERT_TRUE(ReadLineSettings(fd, dcb));
  dcb.BaudRate = 14400;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  EXPECT_TRUE(WriteLineSettings(fd, dcb, IsPtySlave(fd)));
  DCB back;
  ASSERT_TRUE(ReadLineSettings(fd, back));
  EXPECT_EQ(back.BaudRate, 14400u);
  EXPECT_TRUE(FlushLine(fd));
  close(fd);
}

// The ports the Port list offers: ttys with a device behind them, by their by-id link where
// one leads to them, without the 8250 placeholders; made here as sysfs and /dev lay them out.
TEST(SerialPortList, TtysWithADeviceByTheirByIdName) {
  namespace fs = std::filesystem;
  testing_support::TempDir dir;
  const fs::path tty = dir.Path() / "class-tty", byId = dir.Path() / "by-id";
  const fs::path pnp = dir.Path() / "bus" / "pnp", platformBus = dir.Path() / "bus" / "platform";
  for (const fs::path& folder : {tty, byId, pnp, platformBus}) fs::create_directories(folder);
  // name, has a device, its bus, port type
  const std::tuple<const char*, bool, fs::path, const char*> ttys[] = {
      {"ttyUSB0", true, pnp, "4"},       {"ttyS0", true, pnp, "4"}, {"ttyS1", true, pnp, "0"},
      {"ttyS2", true, platformBus, "4"}, {"tty1", false, pnp, "0"}, {"ttyACM0", true, pnp, ""}};
  for (const auto& [name, hasDevice, bus, type] : ttys) {
    fs::create_directories(tty / name);
    if (hasDevice) {
      fs::create_directories(tty / name / "device");
      fs::create_directory_symlink(bus, tty / name / "device" / "subsystem");
    }
    if (*type) std::ofstream(tty / name / "type") << type << "\n";
  }
  fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_A1-if00-port0");
  const std::vector<SystemSerialPort> ports =
      ListSerialPortsIn(tty.string(), byId.string(), "/dev");
  std::vector<std::pair<std::string, std::string>> got;
  for (const SystemSerialPort& p : ports) got.emplace_back(p.name, p.device);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"/dev/ttyACM0", "/dev/ttyACM0"},
                     {"/dev/ttyS0", "/dev/ttyS0"},
                     {(byId / "usb-FTDI_FT232R_A1-if00-port0").string(), "/dev/ttyUSB0"}}));
}

}  // namespace
}  // namespace vorn::platform
