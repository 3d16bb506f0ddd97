// The command-line tools' platform services on Linux: udev's monitor and device database,
// the by-id links, the --help lines for device paths, the open failures that pass by
// waiting, the open-file limit, a --device-list file read through its descriptor, and the
// append-only file, whose descriptors do not block: vorn-serve's one writer thread must never
// sit in a write that a reader who stopped reading holds up.
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <streambuf>
#include <thread>

#include "os/os.h"
#include "os/tools_os.h"

namespace vorn::tools {

// Device events from udev's monitor: the events udev sends once its rules have run, so a
// by-id or by-path link exists by the time an "add" is heard.
namespace {

class UdevEvents final : public DeviceEvents {
 public:
  UdevEvents() {
    context_ = udev_new();
    if (context_) monitor_ = udev_monitor_new_from_netlink(context_, "udev");
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
      monitor_ = udev_monitor_unref(monitor_);
    }
  }
  ~UdevEvents() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }
  UdevEvents(const UdevEvents&) = delete;
  UdevEvents& operator=(const UdevEvents&) = delete;

  bool WaitForChange(std::chrono::milliseconds upTo) override {
    if (!monitor_) {
      std::this_thread::sleep_for(upTo);
      return false;
    }
    pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(upTo.count())) <= 0) return false;
    // The socket does not block: take the whole burst, so that it wakes the waiter once.
    bool heard = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      udev_device_unref(device);
      heard = true;
    }
    return heard;
  }

 private:
  udev* context_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceEvents> SystemDeviceEvents() {
  return std::make_unique<UdevEvents>();
}

std::optional<std::string> ByIdName(const std::string& device, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target = fs::canonical(device, error);
  if (error) return std::nullopt;
  std::optional<std::string> found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path leadsTo = fs::canonical(it->path(), error);
    if (error) {
      error.clear();  // a dangling link: its device went away
      continue;
    }
    std::string name = it->path().filename().string();
    if (leadsTo == target && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

// The device database through libudev.
namespace {

std::string Text(const char* value) {
  return value ? value : "";
}

DeviceRecord RecordOf(udev_device* device) {
  DeviceRecord record{Text(udev_device_get_devpath(device)),
                      Text(udev_device_get_sysname(device)),
                      Text(udev_device_get_subsystem(device)),
                      Text(udev_device_get_driver(device)),
                      {}};
  for (const char* name : kListedAttributes) {
    if (const char* value = udev_device_get_sysattr_value(device, name)) {
      record.attributes[name] = value;
    }
  }
  return record;
}

TtyRecord TtyOf(udev_device* tty) {
  TtyRecord record{Text(udev_device_get_devnode(tty)), {}, RecordOf(tty), {}};
  udev_list_entry* link = nullptr;
  udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(tty)) {
    record.links.push_back(Text(udev_list_entry_get_name(link)));
  }
  // Parents belong to their child: they are not released on their own.
  for (udev_device* at = udev_device_get_parent(tty); at; at = udev_device_get_parent(at)) {
    record.parents.push_back(RecordOf(at));
  }
  return record;
}

class UdevDatabase final : public DeviceDatabase {
 public:
  std::vector<TtyRecord> Ttys() override {
    std::vector<TtyRecord> ttys;
    udev* context = udev_new();
    if (!context) return ttys;
    udev_enumerate* scan = udev_enumerate_new(context);
    if (scan && udev_enumerate_add_match_subsystem(scan, "tty") >= 0 &&
        udev_enumerate_scan_devices(scan) >= 0) {
      udev_list_entry* entry = nullptr;
      udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan)) {
        udev_device* tty = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!tty) continue;  // gone since the scan
        ttys.push_back(TtyOf(tty));
        udev_device_unref(tty);
      }
    }
    udev_enumerate_unref(scan);
    udev_unref(context);
    return ttys;
  }
};

}  // namespace

std::unique_ptr<DeviceDatabase> SystemDeviceDatabase() {
  return std::make_unique<UdevDatabase>();
}

std::vector<SerialDeviceEntry> ListSerialDevices() {
  return SerialDevicesIn(*SystemDeviceDatabase());
}

const char* const kServeDeviceHelp =
    "  -d, --device PATH     the serial device: a path such as /dev/ttyUSB0 or\n"
    "                        /dev/serial/by-id/..., or COMn (./COMn when it exists,\n"
    "                        else /dev/ttyS(n-1)); default: the port of\n"
    "                        ./config.ini; with neither, nothing is opened. Give\n"
    "                        it again for more ports, each with its own settings\n"
    "                        if need be:\n"
    "                        PATH,speed=921600,parity=even (keys speed, data-bits,\n"
    "                        parity, stop-bits, flow)\n";
const char* const kServeListHelp =
    "  --list                print this machine's serial devices and exit: path,\n"
    "                        by-id and by-path names, driver, USB ids and strings,\n"
    "                        the FTDI latency timer\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the device to appear instead of exiting, and\n"
    "                        for it to come back when it hangs up (unplugged): the\n"
    "                        download goes on; a by-id or by-path link finds its\n"
    "                        adapter again under whichever node it gets\n";

bool DeviceNotReadyError(int error) {
  switch (error) {
    case EACCES:  // a new node is root's until udev hands it over
    case EPERM:
    case EBUSY:   // held a moment longer by whoever had it
    case ENOTTY:  // a link that leads to something else for a moment
    case EISDIR:  // a link that leads to a folder for a moment
    case ELOOP:   // links being replaced, one leading to another for a moment
      return true;
    default:
      return false;
  }
}

Status RaiseOpenFileLimit(std::size_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};  // nothing to judge by
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return {};
  const bool enough = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed;
  rlimit raised = limit;
  raised.rlim_cur = enough ? needed : limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
  if (enough) return {};
  return Error(Failure::kLimit, "this process may open no more than " +
                                    std::to_string(limit.rlim_max) +
                                    " (the hard limit of ulimit -n)");
}

// A --device-list file: a regular file, or a named pipe that a program writes to.
namespace {

// Reads a descriptor in chunks; owns it.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}
  ~DescriptorBuffer() override { ::close(fd_); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The bytes a first read took, handed out before any other.
  void Preload(std::size_t count) { setg(chunk_, chunk_, chunk_ + count); }
  char* Chunk() { return chunk_; }
  static constexpr std::size_t kChunk = 65536;

 protected:
  int_type underflow() override {
    ssize_t got = 0;
    do {
      got = ::read(fd_, chunk_, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return traits_type::eof();
    setg(chunk_, chunk_, chunk_ + got);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  int fd_;
  char chunk_[kChunk];
};

class DescriptorStream final : public std::istream {
 public:
  explicit DescriptorStream(std::unique_ptr<DescriptorBuffer> buffer)
      : std::istream(buffer.get()), buffer_(std::move(buffer)) {}

 private:
  std::unique_ptr<DescriptorBuffer> buffer_;
};

}  // namespace

Result<std::unique_ptr<std::istream>> OpenDeviceListFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error(Failure::kOpen, errno, "");
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return Error(Failure::kNotRegular, "");
  // O_NONBLOCK: opening a named pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error(Failure::kOpen, errno, "");
  auto buffer = std::make_unique<DescriptorBuffer>(fd);
  if (S_ISFIFO(st.st_mode)) {
    // Without a writer the first read finds the end at once; with one it finds bytes, or
    // none yet (EAGAIN), and the rest is read waiting as a file is.
    const ssize_t got = ::read(fd, buffer->Chunk(), DescriptorBuffer::kChunk);
    if (got == 0) return Error(Failure::kRead, "a named pipe that no program writes");
    if (got > 0) buffer->Preload(static_cast<std::size_t>(got));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<std::istream>(std::make_unique<DescriptorStream>(std::move(buffer)));
}

// The append-only file.

namespace {

// Holds the file's advisory lock for one append, so that the length taken before a write is
// still the length to cut back to after a short one, whoever else appends.
class AppendLock {
 public:
  explicit AppendLock(int fd) : fd_(fd), held_(::flock(fd, LOCK_EX) == 0) {}
  ~AppendLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  int fd_;
  bool held_;
};

}  // namespace

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::IsOpen() const {
  return m_Handle >= 0;
}

void AppendFile::Close() {
  if (m_Handle >= 0) ::close(static_cast<int>(m_Handle));
  m_Handle = -1;
}

Status AppendFile::Open(const std::string& path) {
  Close();
  // O_NONBLOCK so that a named pipe without a reader fails (ENXIO) instead of waiting for
  // one, and a full one fails a write (EAGAIN) instead of holding the writer. A piece of up
  // to PIPE_BUF bytes still goes into a pipe whole or not at all.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      return Error(Failure::kOpen, error, "a named pipe that no program reads");
    }
    return Error(Failure::kOpen, error, platform::SystemErrorText(error));
  }
  m_Handle = fd;
  m_Path = path;
  m_Plain = false;
  return {};
}

Status AppendFile::OpenStandardError() {
  Close();
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) {
    const int error = errno;
    return Error(Failure::kOpen, error, platform::SystemErrorText(error));
  }
  int fd = -1;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    // Setting O_NONBLOCK on descriptor 2 itself would change it for every process sharing
    // it (a shell left with a non-blocking terminal); a description of our own does not.
    fd = ::open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);  // a file: writes do not wait
  if (fd < 0) {
    const int error = errno;
    return Error(Failure::kOpen, error, platform::SystemErrorText(error));
  }
  m_Handle = fd;
  m_Path.clear();
  m_Plain = true;
  return {};
}

bool AppendFile::PathNamesFile() const {
  if (m_Handle < 0) return false;
  struct stat open {};
  struct stat named {};
  if (::fstat(static_cast<int>(m_Handle), &open) != 0) return true;  // nothing to judge by
  if (::stat(m_Path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

// A socket as standard error (a service's journal stream) is shared with whoever started us:
// send() alone can be told not to wait without changing it for them.
ssize_t Write(int fd, const char* data, std::size_t size, bool plain) {
  struct stat st {};
  if (plain && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
    return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  return ::write(fd, data, size);
}

bool WaitFor(int fd, int milliseconds) {
  pollfd one{fd, POLLOUT, 0};
  return ::poll(&one, 1, milliseconds) > 0;
}

}  // namespace

Status AppendFile::Append(const std::string& text, std::chrono::milliseconds patience) {
  if (m_Handle < 0) return Error(Failure::kWrite, EBADF, platform::SystemErrorText(EBADF));
  const int fd = static_cast<int>(m_Handle);
  struct stat st {};
  const bool regular = !m_Plain && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::optional<AppendLock> lock;
  if (regular) lock.emplace(fd);
  const off_t before = regular && ::fstat(fd, &st) == 0 ? st.st_size : -1;
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  // O_APPEND moves to the end and writes as one step; a regular file takes the whole piece
  // in that step unless it runs out of room. A signal may cut a write short, and a pipe or
  // terminal may take part of a long piece: the rest follows as it takes more.
  std::size_t done = 0;
  for (;;) {
    errno = 0;
    const ssize_t written = Write(fd, text.data() + done, text.size() - done, m_Plain);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && done > 0 &&
        std::chrono::steady_clock::now() < giveUp) {
      WaitFor(fd, 20);
      continue;
    }
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
    if (done == text.size()) return {};
  }
  const int error = errno != 0 ? errno : ENOSPC;
  int cutError = 0;
  if (done > 0 && before >= 0 && ::ftruncate(fd, before) != 0) cutError = errno;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    return Error(Failure::kWouldBlock, error, platform::SystemErrorText(error));
  }
  std::string why = platform::SystemErrorText(error);
  if (cutError != 0) {
    why += "; part of the record stays in it (" + platform::SystemErrorText(cutError) + ")";
  }
  return Error(Failure::kWrite, error, why);
}

void AppendFile::FailWritesPastSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void AppendFile::WaitWritable(std::initializer_list<const AppendFile*> files,
                              std::chrono::milliseconds limit) {
  std::vector<pollfd> fds;
  for (const AppendFile* file : files) {
    if (file && file->m_Handle >= 0) fds.push_back({static_cast<int>(file->m_Handle), POLLOUT, 0});
  }
  if (fds.empty()) return;
  ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
}

}  // namespace vorn::tools
