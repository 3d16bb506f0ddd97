// The serial driver on POSIX: termios devices opened for exclusive use, and the list of ports.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "os/os.h"
#include "os/serial_device.h"
#include "os/termios2_linux.h"
#include "os/tty_posix.h"
#include "os/uucp_lock_posix.h"

namespace vorn::platform {

bool ReadLowLatencyFlag(int fd, bool& on) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  on = (info.flags & ASYNC_LOW_LATENCY) != 0;
  return true;
}

bool WriteLowLatencyFlag(int fd, bool on) {
  // Everything else goes back as read: unprivileged users may change only the user flags.
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
  if (on) {
    info.flags |= ASYNC_LOW_LATENCY;
  } else {
    info.flags &= ~ASYNC_LOW_LATENCY;
  }
  return ioctl(fd, TIOCSSERIAL, &info) == 0;
}

namespace {

// The sysfs latency timer of the USB serial port behind fd (ftdi_sio has one), or empty.
std::string LatencyTimerPath(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  const std::string path = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev)) + "/device/latency_timer";
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

std::string ReadLine(const std::string& path) {
  std::string line;
  std::ifstream in(path);
  std::getline(in, line);
  return line;
}

}  // namespace

// Low-latency mode as a driver offers it, given back at the end as it was: ftdi_sio sets its
// latency timer to 1 ms with the flag, but clearing the flag leaves it at 1 ms, so the timer
// it had (the udev rule's, or the chip's 16 ms) is written back through sysfs where that is
// allowed (root, or a rule that lets the group write it).
bool SetLowLatencyKeepingTimer(int fd, bool on, std::string& timerBefore) {
  const std::string timer = LatencyTimerPath(fd);
  if (on && !timer.empty()) timerBefore = ReadLine(timer);
  if (!WriteLowLatencyFlag(fd, on)) return false;
  if (!on && !timer.empty() && !timerBefore.empty() && ReadLine(timer) != timerBefore) {
    std::ofstream(timer) << timerBefore << '\n';
  }
  if (!on) timerBefore.clear();
  return true;
}

// The serial driver on POSIX: exclusive open, an event wait that Close can end at once,
// non-blocking reads and writes under the port's write time-out, and the line settings
// given back at close.
namespace {

using Clock = std::chrono::steady_clock;

// A write waiting for the line looks up this often, so that its owner can serve windows or
// notice a signal.
constexpr std::chrono::milliseconds kWriteSlice{20};

class PosixSerialDevice final : public SerialDevice {
 public:
  PosixSerialDevice(int fd, int wake, std::unique_ptr<UucpLock> lock)
      : fd_(fd), wake_(wake), pty_(IsPtySlave(fd)), lock_(std::move(lock)) {
    SaveLineState(fd_, before_);
  }
  ~PosixSerialDevice() override {
    RestoreLineState(fd_, before_);  // a terminal is left as it was found, not raw
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    close(wake_);
    lock_->Release();  // once the device is let go
  }

  bool SetCommMask(DWORD mask) override {
    mask_.store(mask);
    if (mask == 0) {
      std::uint64_t one = 1;
      return write(wake_, &one, sizeof one) == sizeof one;
    }
    std::uint64_t drained;
    while (read(wake_, &drained, sizeof drained) > 0) {
    }
    return true;
  }

  bool SetupComm(DWORD, DWORD) override { return true; }  // buffer sizes: no effect here
  bool PurgeComm(DWORD flags) override {
    return FlushLine(fd_, (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0,
                     (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0);
  }
  bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) override {
    writeMultiplier_ = timeouts.WriteTotalTimeoutMultiplier;
    writeConstant_ = timeouts.WriteTotalTimeoutConstant;
    return true;
  }
  bool GetCommState(DCB& dcb) override { return ReadLineSettings(fd_, dcb); }
  bool SetCommState(const DCB& dcb) override { return WriteLineSettings(fd_, dcb, pty_); }

  bool WaitCommEvent(DWORD& mask) override {
    mask = 0;
    DWORD wanted = mask_.load();
    if (wanted == 0) return true;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return errno == EINTR;
    if (fds[1].revents & POLLIN) return true;  // the mask was changed
    bool arrived = fds[0].revents & POLLIN;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Bytes that came before the hang-up are still delivered; then the wait fails.
      if (!arrived || BytesWaiting() == 0) return false;
    }
    if (arrived) mask = wanted & EV_RXCHAR;
    return true;
  }

  DWORD BytesWaiting() override {
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<DWORD>(waiting);
  }

  bool ReadsTakeAllWaiting() const override { return true; }  // the descriptor never blocks

  bool ReadFile(BYTE* buffer, DWORD size, DWORD& count) override {
    count = 0;
    ssize_t n = read(fd_, buffer, size);
    if (n >= 0) {
      count = static_cast<DWORD>(n);
      return true;
    }
    return errno == EAGAIN || errno == EINTR;
  }

  bool WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                 const KeepWaiting& keepWaiting) override;

  DWORD OutputWaiting() override {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    if (queued > 0) return static_cast<DWORD>(queued);
    // The buffer is empty, but a UART may still be shifting out its last bytes.
    int lineStatus = 0;
    if (ioctl(fd_, TIOCSERGETLSR, &lineStatus) == 0 && !(lineStatus & TIOCSER_TEMT)) return 1;
    return 0;
  }

  bool HungUp() override {
    pollfd p{fd_, 0, 0};  // hang-up and errors are reported whatever is asked for
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  bool GetLowLatency(bool& on) override { return ReadLowLatencyFlag(fd_, on); }
  bool SetLowLatency(bool on) override { return SetLowLatencyKeepingTimer(fd_, on, timerBefore_); }

 private:
  // How one wait for room on the line ended.
  enum class Room { kMaybe, kInterrupted, kTimedOut, kFailed };
  Room WaitForRoom(Clock::time_point deadline, bool limited) const;

  int fd_;
  int wake_;
  bool pty_;
  SavedLineState before_;
  std::string timerBefore_;  // the latency timer before low-latency mode, where there is one
  std::unique_ptr<UucpLock> lock_;
  std::atomic<DWORD> mask_{0};
  DWORD writeMultiplier_ = 0;
  DWORD writeConstant_ = 0;
};

PosixSerialDevice::Room PosixSerialDevice::WaitForRoom(Clock::time_point deadline,
                                                       bool limited) const {
  int left = limited ? PollTimeout(deadline) : -1;
  if (left == 0) return Room::kTimedOut;
  const int slice = static_cast<int>(kWriteSlice.count());
  pollfd out{fd_, POLLOUT, 0};
  int ready = poll(&out, 1, left < 0 ? slice : std::min(left, slice));
  if (ready < 0) return errno == EINTR ? Room::kInterrupted : Room::kFailed;
  if (ready > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL))) return Room::kFailed;
  return Room::kMaybe;
}

bool PosixSerialDevice::WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                                  const KeepWaiting& keepWaiting) {
  written = 0;
  const bool limited = writeMultiplier_ != 0 || writeConstant_ != 0;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<std::uint64_t>(size) * writeMultiplier_ +
                                               writeConstant_);
  auto nextLook = Clock::now() + kWriteSlice;
  while (written < size) {
    ssize_t n = write(fd_, buffer + written, size - written);
    if (n > 0) {
      written += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    Room room = WaitForRoom(deadline, limited);
    if (room == Room::kTimedOut || room == Room::kFailed) return false;
    // A signal is not retried blindly: the owner may want to stop for it.
    if (room == Room::kInterrupted || Clock::now() >= nextLook) {
      if (keepWaiting && !keepWaiting()) return false;
      nextLook = Clock::now() + kWriteSlice;
    }
  }
  return true;
}

class PosixSerialDriver final : public SerialDriver {
 public:
  Result<std::unique_ptr<SerialDevice>> Open(const std::string& name) override {
    return OpenExclusive(DevicePathForName(name));
  }

 private:
  static Error Refused(int error, const std::string& path, pid_t holder = 0) {
    return Error(Failure::kOpen, error, DeviceOpenErrorText(error, path, holder));
  }

  static Result<std::unique_ptr<SerialDevice>> OpenExclusive(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // Held with TIOCEXCL: another vorn keeps a lock file that names it.
      return Refused(error, path, error == EBUSY ? UucpLockHolder(path) : 0);
    }
    Result<std::unique_ptr<SerialDevice>> device = Prepare(fd, path);
    if (!device) close(fd);
    return device;
  }

  // The opened node made a device of this program's alone.
  static Result<std::unique_ptr<SerialDevice>> Prepare(int fd, const std::string& path) {
    if (!isatty(fd)) return Refused(ENOTTY, path);
    // Another program holds it; another vorn names itself in its lock file.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Refused(EBUSY, path, UucpLockHolder(path));
    if (ioctl(fd, TIOCEXCL) != 0) return Refused(errno, path);
    auto lock = std::make_unique<UucpLock>();
    // A terminal program that keeps the old lock files has it.
    if (Status locked = lock->Acquire(path); !locked) return locked.Why();
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) return Refused(errno, path);
    return std::unique_ptr<SerialDevice>(
        std::make_unique<PosixSerialDevice>(fd, wake, std::move(lock)));
  }
};

}  // namespace

SerialDriver& SystemSerialDriver() {
  static PosixSerialDriver driver;
  return driver;
}

std::string DevicePathForName(const std::string& name) {
  const int n = ComPortNumber(name);
  if (n == 0) return name;
  std::string link = "./" + name;
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) return link;
  return "/dev/ttyS" + std::to_string(n - 1);
}

// The ttys with a device behind them, read from sysfs as the device database has them: the
// legacy 8250 ports that have no UART (port type 0, or a platform device on older kernels)
// are left out, as vorn-serve --list leaves them out.
namespace {

namespace fs = std::filesystem;

bool IsPlaceholder(const fs::path& tty) {
  std::error_code error;
  if (fs::read_symlink(tty / "device" / "subsystem", error).filename() == "platform") return true;
  std::ifstream type(tty / "type");
  std::string value;
  return type >> value && value == "0";
}

// The by-id link that leads to the tty of that name, if one does.
std::string ByIdLink(const std::string& byIdFolder, const std::string& ttyName) {
  std::error_code error;
  for (fs::directory_iterator it(byIdFolder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code unreadable;
    if (fs::read_symlink(it->path(), unreadable).filename() == ttyName) {
      return it->path().string();
    }
  }
  return "";
}

}  // namespace

std::vector<SystemSerialPort> ListSerialPortsIn(const std::string& sysClassTty,
                                                const std::string& byIdFolder,
                                                const std::string& devFolder) {
  std::vector<SystemSerialPort> ports;
  std::error_code error;
  for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code missing;
    if (!fs::exists(it->path() / "device", missing) || IsPlaceholder(it->path())) continue;
    const std::string ttyName = it->path().filename().string();
    SystemSerialPort port;
    port.device = devFolder + "/" + ttyName;
    port.name = ByIdLink(byIdFolder, ttyName);
    if (port.name.empty()) port.name = port.device;
    ports.push_back(port);
  }
  std::sort(ports.begin(), ports.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return ports;
}

std::vector<SystemSerialPort> ListSystemSerialPorts() {
  return ListSerialPortsIn("/sys/class/tty", "/dev/serial/by-id", "/dev");
}

}  // namespace vorn::platform
