// The target's end of the line: a serial device, or a pty linked for the host.
#include "vorn-target/target_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "os/termios2_linux.h"
#include "os/tty_posix.h"
#include "serial/line_settings.h"

namespace vorn::tools {

TargetLine::~TargetLine() {
  HangUp();
}

Status TargetLine::Open(const std::string& device, const std::string& ptyLink,
                        std::uint32_t speed) {
  HangUp();
  if (!ptyLink.empty()) return pty_.Create(ptyLink);
  Result<int> opened = OpenTargetDevice(device, speed);
  if (opened) device_ = opened.Value();
  return opened;
}

void TargetLine::HangUp() {
  pty_.Drop();
  if (device_ >= 0) close(device_);
  // Back to -1, so that a second HangUp, such as the destructor's, does not close a descriptor
  // number the process has since reused.
  device_ = -1;
}

namespace {

// A tty whose driver has no line of its own to set (a USB gadget's serial function keeps
// 9600 bit/s whatever is asked) reads back every setting as it was: its speed means
// nothing, and it is used as it is. A device that took some settings but not others is
// refused as before.
bool KeepsNoLineSettings(int fd, const platform::DCB& before) {
  platform::DCB after{};
  if (!platform::ReadLineSettings(fd, after)) return false;
  return after.BaudRate == before.BaudRate && after.ByteSize == before.ByteSize &&
         after.Parity == before.Parity && after.StopBits == before.StopBits &&
         after.fOutxCtsFlow == before.fOutxCtsFlow;
}

}  // namespace

Result<int> OpenTargetDevice(const std::string& path, std::uint32_t speed) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::string why = "cannot open " + path + ": " + std::strerror(error);
    if (error == EACCES) why += " (serial devices belong to the dialout group)";
    return Error(Failure::kOpen, error, why);
  }
  if (!isatty(fd)) return fd;  // a fifo or socket stand-in: nothing to set
  platform::DCB dcb{};
  platform::ReadLineSettings(fd, dcb);
  const platform::DCB before = dcb;
  ApplyLineSettings(dcb, speed, "8", "None", "1", 0);
  if (!platform::WriteLineSettings(fd, dcb, platform::IsPtySlave(fd)) &&
      !KeepsNoLineSettings(fd, before)) {
    close(fd);
    return Error(Failure::kLineSettings, path + " does not take " + std::to_string(speed) +
                                             " bit/s, 8 data bits, no parity");
  }
  platform::FlushLine(fd);
  return fd;
}

PtyLink::~PtyLink() {
  RemoveLink();
}

void PtyLink::RemoveLink() {
  if (link_.empty()) return;
  std::error_code error;
  if (std::filesystem::read_symlink(link_, error) == pair_.NearPath()) unlink(link_.c_str());
  link_.clear();
}

void PtyLink::Drop() {
  pair_.CloseFar();
  pair_.CloseNear();
  RemoveLink();
}

Status PtyLink::Create(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    return Error(Failure::kOpen, path + " exists and is not a link; not replacing it");
  }
  if (Status made = pair_.Create(); !made) {
    return Error(made.What(), made.System(),
                 "cannot make a pseudo-terminal pair: " + made.Why().Text());
  }
  // Made aside and renamed over, so that a host never finds the path missing or half made.
  const std::string aside = path + ".vorn-target-" + std::to_string(getpid());
  unlink(aside.c_str());
  if (symlink(pair_.NearPath().c_str(), aside.c_str()) != 0 ||
      rename(aside.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(aside.c_str());
    return Error(Failure::kSystem, error, "cannot link " + path + ": " + std::strerror(error));
  }
  link_ = path;
  return {};
}

}  // namespace vorn::tools
