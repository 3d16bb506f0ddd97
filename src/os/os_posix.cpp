// The operating-system services on POSIX: files, error texts, signals, the terminal, the
// per-user folder, COMn names.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/tty_posix.h"
#include "os/uucp_lock_posix.h"

namespace vorn::platform {

namespace {

// Sizes past 2 GiB must be told as they are, not wrapped.
static_assert(sizeof(static_cast<struct stat*>(nullptr)->st_size) >= 8);

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kNamedPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

}  // namespace

RegularFile::~RegularFile() {
  Close();
}

void RegularFile::Close() {
  if (m_Handle >= 0) ::close(static_cast<int>(m_Handle));
  m_Handle = -1;
  m_Size = 0;
}

Status RegularFile::Open(const std::string& path) {
  Close();
  // Look first: opening a named pipe waits for a writer, and opening a device acts on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Refused(FileKind::kOther, errno);
  if (KindOf(st.st_mode) != FileKind::kRegular) return Refused(KindOf(st.st_mode), 0);

  // Non-blocking, in case it was replaced by a pipe since the look.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refused(FileKind::kOther, errno);
  // What was opened is what counts.
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Refused(FileKind::kOther, error);
  }
  if (KindOf(st.st_mode) != FileKind::kRegular) {
    ::close(fd);
    return Refused(KindOf(st.st_mode), 0);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_Handle = fd;
  m_Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return {};
}

Result<std::size_t> RegularFile::Read(std::uint8_t* into, std::size_t count) {
  if (m_Handle < 0) return Error(Failure::kRead, EBADF, SystemErrorText(EBADF));
  for (;;) {
    ssize_t n = ::read(static_cast<int>(m_Handle), into, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      const int error = errno;
      return Error(Failure::kRead, error, SystemErrorText(error));
    }
  }
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

namespace {

// The user's login name, as usermod wants it; the number when there is no name.
std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user ? user->pw_name : std::to_string(geteuid());
}

// The mode as ls shows it: crw-rw---- for a character device its owner and group may use.
std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISLNK(mode) ? "l" : "-";
  const char letters[] = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

// What to do about a device the user may not open. Joining the group helps only where the
// group is one a distribution gives serial devices (dialout, uucp); any other group (tty,
// root) is no group to join, so the owner and mode are told instead.
std::string PermissionHint(const std::string& path) {
  const std::string join = "' and log in again";
  struct stat device {};
  if (path.empty() || stat(path.c_str(), &device) != 0) {
    return "hint: serial devices usually belong to the dialout group; add yourself with "
           "'sudo usermod -aG dialout " +
           UserName() + join;
  }
  // A link (./COM1, a by-id name) is named by the device it leads to, whose group counts.
  std::string named = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    named = real;
    std::free(real);
  }
  const group* owner = getgrgid(device.st_gid);
  const std::string name = owner ? owner->gr_name : std::to_string(device.st_gid);
  if (name == "dialout" || name == "uucp") {
    return "hint: " + named + " belongs to the group " + name + "; add yourself with " +
           "'sudo usermod -aG " + name + " " + UserName() + join;
  }
  const passwd* user = getpwuid(device.st_uid);
  const std::string userName = user ? user->pw_name : std::to_string(device.st_uid);
  return "hint: " + named + " is owned by " + userName + ", group " + name + ", mode " +
         ModeText(device.st_mode) +
         ": a udev rule can give a serial device the group dialout (GROUP=\"dialout\")";
}

}  // namespace

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

std::string DeviceOpenErrorText(int error, const std::string& path, long holder) {
  switch (error) {
    case EBUSY: {  // the driver's word for a device that another program holds
      return "it is in use by another program" +
             (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string());
    }
    case ENOTTY:  // the driver's word for something that is no terminal
      return "it is not a serial device";
    case EACCES:
    case EPERM:
      return SystemErrorText(error) + "\n" + PermissionHint(path);
    default:
      return SystemErrorText(error);
  }
}

bool DeviceMissingError(int error) {
  switch (error) {
    case ENOENT:  // no such path, or a link to a node that is gone
    case ENODEV:  // a node with no driver behind it any more
    case ENXIO:   // a node with no device behind it
    case EIO:     // a pty whose far side has closed, an adapter being unplugged
      return true;
    default:
      return false;
  }
}

// SIGINT, SIGTERM and SIGHUP raise the flag; SIGPIPE is ignored.
namespace {

std::atomic<bool>* g_flag = nullptr;
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnSignal(int number) {
  int none = 0;
  g_signal.compare_exchange_strong(none, number);  // the first one counts
  if (g_flag) g_flag->store(true);
}

}  // namespace

void CatchInterrupts(std::atomic<bool>& flag) {
  g_flag = &flag;
  struct sigaction action {};
  action.sa_handler = OnSignal;  // no SA_RESTART: the wait in progress ends and sees the flag
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int CaughtSignal() {
  return g_signal.load();
}

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void WriteText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool IsRedrawableTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

namespace {

bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string HomeFolder(const std::string& home) {
  if (Absolute(home)) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

Error FolderReason(const std::string& path, int error) {
  return Error(Failure::kSystem, error,
               "cannot use the folder " + path + ": " + std::strerror(error));
}

}  // namespace

std::string UserFolderPath(const Environment& environment) {
  const std::string xdgConfigHome = environment("XDG_CONFIG_HOME");
  if (Absolute(xdgConfigHome)) return xdgConfigHome + "/vorn";
  const std::string homeFolder = HomeFolder(environment("HOME"));
  return homeFolder.empty() ? "" : homeFolder + "/.config/vorn";
}

Status EnterUserFolder(const std::string& path) {
  if (path.empty()) {
    return Error(Failure::kSystem, "no home folder for the per-user folder (HOME is not set)");
  }
  // Each missing folder on the way, as mkdir -p does; one that exists is taken as it is.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return FolderReason(part, errno);
    if (slash == std::string::npos) break;
  }
  if (chdir(path.c_str()) != 0) return FolderReason(path, errno);
  return {};
}

int ComPortNumber(const std::string& name) {
  // COM in capitals, digits alone after it, no leading zero, at most five of them.
  const ComName c = ReadComName(name);
  if (!c.capitals || !c.whole || c.leadingZero || c.number.digits > 5) return 0;
  return c.number.magnitude <= 0xFFFF ? static_cast<int>(c.number.magnitude) : 0;
}

bool NamesDevice(const std::string& portText) {
  return !portText.empty() && portText.front() == '/';
}

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  unsigned int m = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;  // Unix98 pty slaves
}

int PollTimeout(std::chrono::steady_clock::time_point deadline) {
  constexpr long long kLongest = 1'000'000'000;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(ms < kLongest ? ms : kLongest);
}

}  // namespace vorn::platform
