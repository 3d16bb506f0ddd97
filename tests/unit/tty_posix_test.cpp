// What the POSIX serial code shares: COMn names, telling a pty, poll deadlines, and the line
// settings of a tty opened outside the serial port.
#include "platform/tty_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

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
  ASSERT_TRUE(ReadTtySettings(fd, dcb));
  dcb.BaudRate = 14400;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  EXPECT_TRUE(WriteTtySettings(fd, dcb));
  DCB back;
  ASSERT_TRUE(ReadTtySettings(fd, back));
  EXPECT_EQ(back.BaudRate, 14400u);
  EXPECT_TRUE(FlushTty(fd));
  close(fd);
}

}  // namespace
}  // namespace vorn::platform
