// The UUCP lock files of the terminal programs, on ptys, in a lock folder of the test's own:
// a live lock refuses the open naming its pid, a stale one is removed, and the port keeps a
// lock of its own while it holds the device, removed at close and on a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "os/serial_device.h"
#include "os/uucp_lock_posix.h"
#include "port/port_session.h"
#include "serial/serial_port.h"
#include "settings/port_settings.h"
#include "sim/pty_pair.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

class UucpLocks : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VORN_LOCK_DIR", locks_.Path().c_str(), 1);
    ASSERT_TRUE(pty_.Create());
    // /dev/pts/7 is locked as LCK..pts_7.
    lock_ = locks_.File("LCK.." + pty_.NearPath().substr(5).replace(3, 1, "_"));
  }
  void TearDown() override { unsetenv("VORN_LOCK_DIR"); }

  void WriteLock(const std::string& text) { std::ofstream(lock_) << text; }
  std::string ReadLock() const {
    std::ifstream in(lock_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string AsLocked(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
  }
  // The pid of a process that has ended.
  static pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }
  static PortSettings Settings() {
    PortSettings settings = DefaultPortSettings();
    DeriveSettings(settings);
    return settings;
  }
  Status Open(CSerialPort& port) { return port.Open(pty_.NearPath(), 1, Settings(), posting_); }

  PostingListener posting_;  // to no window: these tests look at the lock files only

  testing_support::TempDir locks_;
  sim::PtyPair pty_;
  std::string lock_;
};

TEST_F(UucpLocks, NameFollowsTheDeviceAsTerminalProgramsWriteIt) {
  EXPECT_EQ(platform::UucpLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(platform::UucpLockName(pty_.NearPath()), lock_.substr(lock_.rfind('/') + 1));
  EXPECT_EQ(platform::UucpLockFolder(), locks_.Path().string());
}

// minicom held the line and vorn-serve used to serve beside it.
TEST_F(UucpLocks, LiveLockRefusesTheOpenNamingItsProgram) {
  const pid_t holder = getppid();  // alive for as long as the test runs
  WriteLock(AsLocked(holder));
  CSerialPort port;
  const Status opened = Open(port);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.Why().Text(), "cannot open " + pty_.NearPath() +
                                     ": it is in use by another program (pid " +
                                     std::to_string(holder) + ")");
  EXPECT_EQ(ReadLock(), AsLocked(holder));  // not touched
}

// Another vorn holds the device (flock and TIOCEXCL): its own lock file names it.
TEST_F(UucpLocks, DeviceHeldByAnotherVornNamesItsPid) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    auto device = platform::SystemSerialDriver().Open(pty_.NearPath());
    const char ok = device.Ok() ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    char any;
    (void)!read(done[0], &any, 1);  // until the parent has tried, or has gone
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  CSerialPort port;
  const Status opened = Open(port);
  EXPECT_FALSE(opened);
  const std::string text = opened.Ok() ? std::string() : opened.Why().Text();
  close(done[1]);
  close(ready[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(text, "cannot open " + pty_.NearPath() + ": it is in use by another program (pid " +
                      std::to_string(child) + ")");
}

TEST_F(UucpLocks, StaleLockIsRemovedAndTheDeviceLockedWhileHeld) {
  const std::string stale[] = {AsLocked(GonePid()), "garbage\n", ""};
  for (const std::string& text : stale) {
    WriteLock(text);
    CSerialPort port;
    ASSERT_TRUE(Open(port)) << "lock '" << text << "'";
    EXPECT_EQ(ReadLock(), AsLocked(getpid()));
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(lock_));
  }
}

TEST_F(UucpLocks, FolderThatCannotBeWrittenTakesNoLock) {
  setenv("VORN_LOCK_DIR", locks_.File("missing").c_str(), 1);
  CSerialPort port;
  EXPECT_TRUE(Open(port));
}

// Ended by a signal, a program that closes nothing leaves no lock behind.
TEST_F(UucpLocks, SignalRemovesTheLocksHeld) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    platform::RemoveLocksOnSignals();
    auto port = std::make_unique<CSerialPort>();
    const char opened = Open(*port) ? 'y' : 'n';
    if (write(ready[1], &opened, 1) != 1) _exit(2);
    pause();
    _exit(1);
  }
  char opened = 0;
  const bool read_ = read(ready[0], &opened, 1) == 1;
  const std::string held = ReadLock();
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(read_ && opened == 'y');
  EXPECT_EQ(held, AsLocked(child));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(lock_));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace vorn
