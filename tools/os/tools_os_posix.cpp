// The command-line tools' platform services on Linux: udev's monitor and device database,
// the by-id links, the --help lines for device paths, the open failures that pass by
// waiting, the open-file limit, and a --device-list file read through its descriptor.
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <streambuf>
#include <thread>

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

bool RaiseOpenFileLimit(std::size_t needed, std::uint64_t& allowed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;  // nothing to judge by
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return true;
  const bool enough = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed;
  rlimit raised = limit;
  raised.rlim_cur = enough ? needed : limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
  allowed = limit.rlim_max;
  return enough;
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

std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why) {
  struct stat st {};
  why.clear();
  if (::stat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    return nullptr;
  }
  // O_NONBLOCK: opening a named pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  auto buffer = std::make_unique<DescriptorBuffer>(fd);
  if (S_ISFIFO(st.st_mode)) {
    // Without a writer the first read finds the end at once; with one it finds bytes, or
    // none yet (EAGAIN), and the rest is read waiting as a file is.
    const ssize_t got = ::read(fd, buffer->Chunk(), DescriptorBuffer::kChunk);
    if (got == 0) {
      why = "a named pipe that no program writes";
      return nullptr;
    }
    if (got > 0) buffer->Preload(static_cast<std::size_t>(got));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DescriptorStream>(std::move(buffer));
}

}  // namespace vorn::tools
