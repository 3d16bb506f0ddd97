// The UUCP lock files that terminal programs keep beside the devices they use.
#include "os/uucp_lock_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/os.h"

namespace vorn::platform {
namespace {

// The lock files held, for a signal handler to remove: slots taken and given back with
// atomic flags, so that the handler reads only whole paths.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathMax = 512;
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being written, 2 holds a path
  char path[kPathMax];
};
Slot g_slots[kSlots];

void Remember(const std::string& file) {
  if (file.size() >= kPathMax) return;
  for (Slot& slot : g_slots) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slot.path, file.c_str(), file.size() + 1);
    slot.state.store(2);
    return;
  }
}

void Forget(const std::string& file) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == 2 && file == slot.path) slot.state.store(0);
  }
}

void OnSignal(int number) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == 2) unlink(slot.path);
  }
  std::signal(number, SIG_DFL);
  raise(number);
}

// The pid a lock file names: ten characters and a newline, or the four bytes of an int as
// older programs wrote it; 0 when it names none.
pid_t HolderIn(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n == static_cast<ssize_t>(sizeof(int))) {
    bool digits = true;
    for (ssize_t i = 0; i < n; ++i)
      digits = digits && (text[i] == ' ' || (text[i] >= '0' && text[i] <= '9'));
    if (!digits) {
      int binary = 0;
      std::memcpy(&binary, text, sizeof binary);
      return binary > 0 ? binary : 0;
    }
  }
  const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool Alive(pid_t pid) {
  return kill(pid, 0) == 0 || errno == EPERM;
}

bool IsFolder(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UucpLockFolder() {
  if (const char* own = std::getenv("VORN_LOCK_DIR"); own && *own) return own;
  return IsFolder("/run/lock") ? "/run/lock" : "/var/lock";
}

std::string UucpLockName(const std::string& devicePath) {
  std::string path = devicePath;
  if (char* real = realpath(devicePath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  const std::string dev = "/dev/";
  std::string name;
  if (path.compare(0, dev.size(), dev) == 0) {
    name = path.substr(dev.size());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
  } else {
    name = path.substr(path.rfind('/') + 1);
  }
  return "LCK.." + name;
}

Status UucpLock::Acquire(const std::string& devicePath) {
  Release();
  const std::string file = UucpLockFolder() + "/" + UucpLockName(devicePath);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
      close(fd);
      if (!written) {
        unlink(file.c_str());
        return {};
      }
      file_ = file;
      Remember(file_);
      return {};
    }
    if (errno != EEXIST) return {};  // a folder vorn may not write: no lock of its own
    const pid_t pid = HolderIn(file);
    if (pid > 0 && Alive(pid)) {
      return Error(Failure::kOpen, EBUSY, DeviceOpenErrorText(EBUSY, devicePath, pid));
    }
    unlink(file.c_str());  // stale: its program is gone
  }
  return {};
}

pid_t UucpLockHolder(const std::string& devicePath) {
  const pid_t pid = HolderIn(UucpLockFolder() + "/" + UucpLockName(devicePath));
  return pid > 0 && Alive(pid) ? pid : 0;
}

void UucpLock::Release() {
  if (file_.empty()) return;
  // Only a lock that is still ours: a program that found it stale may have made its own.
  if (HolderIn(file_) == getpid()) unlink(file_.c_str());
  Forget(file_);
  file_.clear();
}

void RemoveLocksOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
}

}  // namespace vorn::platform
