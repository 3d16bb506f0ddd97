// The real-driver guest under QEMU, driven over its console and monitor sockets.
#include "qemu_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace vorn::guesttest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Boots a Linux guest under QEMU for tests, runs shell scripts in it and brings back their
// results. Start launches QEMU, connects to its console and monitor sockets, finds its ptys and
// waits for the guest's ready line; scripts and monitor commands need that done first. Begin sends
// a script as one console line under a new id, and ReadConsole turns the guest's answers into got_
// and done_ entries, which Begin and Await wait for. A script's output comes back through files in
// the shared work folder. No thread reads in the background, so console text is taken in just
// while a call waits for it.
constexpr auto kBootLimit = 90s;  // TCG on two busy cores; about 12 s when the machine is idle

// Packs a script, newlines and quotes included, into one word that fits on a single console line.
// Three bytes become four digits and a short tail is padded: "ls" is 0x6C 0x73, giving digits 27,
// 7 and 12, so "bHM=".
std::string Base64(const std::string& text) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < text.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// QEMU makes its sockets once it runs; a connection is tried until then.
int ConnectUnix(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its ending NUL must both fit in sun_path, so a path exactly as long as the array
  // is refused too; a deep work folder can reach this limit.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  while (Clock::now() < deadline) {
    // Each try takes a new socket, since the state of one whose connect failed is not specified.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// A stream socket may take part of the text, so the loop goes on from what was sent. MSG_NOSIGNAL
// makes a closed peer a false result instead of a SIGPIPE that would end the test program.
bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Runs after a failed Start as well: each descriptor is closed just if it was opened, and Kill
// does nothing when no child is running.
QemuGuest::~QemuGuest() {
  for (const int fd : held_) close(fd);
  if (consoleFd_ >= 0) close(consoleFd_);
  if (monitorFd_ >= 0) close(monitorFd_);
  qemu_.Kill();
}

// A false return after QEMU was launched leaves it running, with its descriptors open, until the
// destructor ends it.
bool QemuGuest::Start(const std::string& workDir, std::string& error) {
  workDir_ = workDir;
  const fs::path guest = fs::path(VORN_GUEST_DIR) / "current";
  if (!fs::exists(guest / "initrd.img") || !fs::exists(guest / "vmlinuz")) {
    error = "no guest in " + std::string(VORN_GUEST_DIR) +
            " (tests/guest/make-guest makes it; ctest runs it first as guest_image)";
    return false;
  }
  console_ = workDir + "/console.sock";
  monitor_ = workDir + "/monitor.sock";
  log_ = workDir + "/qemu.log";
  const std::string build = VORN_BUILD_DIR;
  // Gives the two option pairs of one 9p share. The tag serves as fsdev id and as mount tag, so it
  // must be unique here and is the name the guest mounts by.
  auto share = [](const std::string& tag, const std::string& path, bool readOnly) {
    return std::vector<std::string>{"-fsdev",
                                    "local,id=" + tag + ",path=" + path + ",security_model=none" +
                                        (readOnly ? ",readonly=on" : ""),
                                    "-device", "virtio-9p-pci,fsdev=" + tag + ",mount_tag=" + tag};
  };
  testing_support::ChildCommand command;
  // panic=-1 makes a panicking kernel reboot at once and -no-reboot turns that into QEMU's exit;
  // the console then closes and Start fails early instead of waiting out the boot limit. The ftdi2
  // chardev gets no device here, so its adapter is absent until PlugAdapter adds it.
  command.argv = {VORN_QEMU_X86_PATH,
                  "-accel",
                  "tcg",
                  "-cpu",
                  "max",
                  "-m",
                  "512",
                  "-smp",
                  "2",
                  "-nodefaults",
                  "-display",
                  "none",
                  "-no-reboot",
                  "-kernel",
                  (guest / "vmlinuz").string(),
                  "-initrd",
                  (guest / "initrd.img").string(),
                  "-append",
                  "console=ttyS0 quiet panic=-1 vorn_build=" + build,
                  "-chardev",
                  "socket,id=con,path=" + console_ + ",server=on,wait=off",
                  "-serial",
                  "chardev:con",
                  "-chardev",
                  "pty,id=ttyS1",
                  "-serial",
                  "chardev:ttyS1",
                  "-monitor",
                  "unix:" + monitor_ + ",server=on,wait=off",
                  "-device",
                  "qemu-xhci,id=xhci",
                  "-chardev",
                  "pty,id=ftdi1",
                  "-chardev",
                  "pty,id=ftdi2",
                  "-device",
                  "usb-serial,id=ftdi1,chardev=ftdi1,serial=VORNFT01"};
  // This machine's /usr for the programs' libraries and the build folder for the programs,
  // both read-only; never / or /dev, whose device nodes would open this machine's devices.
  for (const auto& part :
       {share("usr", "/usr", true), share("build", build, true), share("x", workDir, false)}) {
    command.argv.insert(command.argv.end(), part.begin(), part.end());
  }
  // The pty search below reads this file, so QEMU's standard output has to go here and not be
  // mixed with its errors.
  command.stdoutPath = log_;
  command.stderrPath = workDir + "/qemu.err";
  if (!qemu_.Start(command, error)) {
    error = std::string(VORN_QEMU_X86_PATH) + " could not be run (scripts/install-deps " +
            "installs qemu-system-x86): " + error;
    return false;
  }
  // Counted from QEMU's launch, so time spent on the sockets and ptys comes out of the boot limit.
  const auto deadline = Clock::now() + kBootLimit;
  consoleFd_ = ConnectUnix(console_, Clock::now() + 10s);
  monitorFd_ = ConnectUnix(monitor_, Clock::now() + 10s);
  if (consoleFd_ < 0 || monitorFd_ < 0) {
    error = "QEMU's sockets did not come: " + Log();
    return false;
  }
  for (const std::string which : {"ttyS1", "ftdi1", "ftdi2"}) {
    const std::string text = testing_support::ReadText(log_);
    const std::string label = " (label " + which + ")";
    const std::size_t at = text.find(label);
    // Searches backwards from the label for the path in front of it: from "/dev/pts/5 (label
    // ttyS1)" the text between the two positions is "/dev/pts/5". With no label, at is npos and
    // the check below rejects it whatever this finds.
    const std::size_t from = text.rfind("/dev/pts/", at);
    if (at == std::string::npos || from == std::string::npos) {
      error = "QEMU did not say where its pty " + which + " is: " + Log();
      return false;
    }
    ptys_[which] = text.substr(from, at - from);
    // Held open, raw, for the guest's whole run: QEMU then never sees this end close
    // between two programs (its pty chardev is slow and not always sure to see it open
    // again), and its FTDI chip stays attached but for device_del. The programs open the
    // same pty beside this quiet holder, which reads nothing.
    const int fd = open(ptys_[which].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
      error = "cannot open QEMU's pty " + ptys_[which];
      return false;
    }
    // Without raw mode the terminal layer would echo the device's bytes back to it and translate
    // line ends. The setting belongs to the pty, not to this descriptor, so it holds for programs
    // that open it later until one changes it.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    held_.push_back(fd);
  }
  std::string ready;
  if (!AwaitLine("@@ready", deadline, &ready)) {
    error = "the guest did not come up in time: " + Log();
    return false;
  }
  // AwaitLine dropped everything up to the ready line, so a marker still here came after it, in
  // the same read, and is taken as a report of failure.
  if (received_.find("@@") != std::string::npos) {
    error = "the guest's init failed: " + received_;
    return false;
  }
  return true;
}

std::string QemuGuest::Pty(const std::string& which) const {
  const auto it = ptys_.find(which);
  return it == ptys_.end() ? "" : it->second;
}

// Does one read at most and files what it brought. False means the deadline passed, poll failed or
// the console closed; true means some bytes came, not that a whole line did.
bool QemuGuest::ReadConsole(Clock::time_point deadline) {
  pollfd p{consoleFd_, POLLIN, 0};
  // Rounded up, so that a last fraction of a millisecond still waits 1 ms instead of counting as
  // no time left.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(consoleFd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  std::ofstream(workDir_ + "/console.log", std::ios::app).write(buffer, n);
  received_.append(buffer, static_cast<std::size_t>(n));
  // "@@got ID" and "@@done ID STATUS" lines are taken out as they come; the rest stays.
  for (std::size_t at; (at = received_.find("@@got ")) != std::string::npos;) {
    const std::size_t end = received_.find('\n', at);
    // The line's end has not come yet; the part stays in received_ and is completed by a later
    // read.
    if (end == std::string::npos) break;
    got_.insert(std::atoi(received_.c_str() + at + 6));
    received_.erase(at, end + 1 - at);
  }
  for (std::size_t at; (at = received_.find("@@done ")) != std::string::npos;) {
    const std::size_t end = received_.find('\n', at);
    if (end == std::string::npos) break;
    int id = 0, status = -1;
    // "@@done 7 0" sets done_[7] to 0. A line that does not parse is erased all the same, or this
    // loop would find it again forever.
    if (std::sscanf(received_.c_str() + at, "@@done %d %d", &id, &status) == 2) {
      done_[id] = status;
    }
    received_.erase(at, end + 1 - at);
  }
  return true;
}

// Looks at text already received before reading more. The line found is removed together with all
// that came before it, so earlier console output is gone from Log as well.
bool QemuGuest::AwaitLine(const std::string& prefix, Clock::time_point deadline,
                          std::string* line) {
  for (;;) {
    const std::size_t at = received_.find(prefix);
    const std::size_t end = at == std::string::npos ? at : received_.find('\n', at);
    if (end != std::string::npos) {
      if (line) *line = received_.substr(at, end - at);
      received_.erase(0, end + 1);
      return true;
    }
    if (Clock::now() >= deadline || !ReadConsole(deadline)) return false;
  }
}

// Sends "ID SECONDS BASE64" and waits for the guest to confirm it. The same line goes out up to
// five times, about 3 s apart, under the same id. The id is returned even if no answer came; Await
// then reports status -1 unless a done line still arrives.
int QemuGuest::Begin(const std::string& script, std::chrono::seconds limit) {
  const int id = ++next_;
  limits_[id] = limit;
  const std::string line =
      std::to_string(id) + " " + std::to_string(limit.count()) + " " + Base64(script) + "\n";
  for (int attempt = 0; attempt < 5; ++attempt) {
    SendAll(consoleFd_, line);
    const auto deadline = Clock::now() + 3s;
    // A done line counts as an answer too, as it shows that the script was read even if its got
    // line was not seen.
    while (!got_.count(id) && !done_.count(id) && Clock::now() < deadline &&
           ReadConsole(deadline)) {
    }
    if (got_.count(id) || done_.count(id)) break;
  }
  return id;
}

// The time counts from this call, not from Begin: a limit of 5 s waits up to 15 s here. Other
// scripts' done lines read meanwhile are kept in done_, so several scripts may be awaited in any
// order.
GuestResult QemuGuest::Await(int id) {
  // The guest kills the script at its limit; a few more seconds cover its report.
  const auto deadline = Clock::now() + limits_[id] + 10s;
  while (!done_.count(id) && Clock::now() < deadline && ReadConsole(deadline)) {
  }
  GuestResult result;
  const std::string name = workDir_ + "/" + std::to_string(id);
  // The files are read even without a status, so a script that timed out still shows what it
  // wrote.
  result.out = testing_support::ReadText(name + ".out");
  result.err = testing_support::ReadText(name + ".err");
  if (const auto it = done_.find(id); it != done_.end()) result.status = it->second;
  return result;
}

GuestResult QemuGuest::Run(const std::string& script, std::chrono::seconds limit) {
  return Await(Begin(script, limit));
}

// The loop runs inside the guest, which spares a console exchange for each try. The condition is
// put before "; }", so it must not end in a semicolon or a shell comment.
bool QemuGuest::WaitUntil(const std::string& condition, std::chrono::seconds limit) {
  const std::string script = "while ! { " + condition + "; } >/dev/null 2>&1; do sleep 0.05; done";
  return Run(script, limit).status == 0;
}

std::string QemuGuest::Monitor(const std::string& command) {
  std::string reply;
  if (!SendAll(monitorFd_, command + "\n")) return reply;
  // The monitor echoes with line-editing codes; its reply is over once a new prompt has
  // come after the command's line end and the monitor is quiet.
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    pollfd p{monitorFd_, POLLIN, 0};
    // A prompt alone does not end the reply; it is looked for when 200 ms pass with nothing to
    // read. The deadline bounds a monitor that never shows one.
    if (poll(&p, 1, 200) <= 0) {
      const std::size_t end = reply.find('\n');
      if (end != std::string::npos && reply.find("(qemu) ", end) != std::string::npos) break;
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(monitorFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  return reply;
}

void QemuGuest::UnplugAdapter(const std::string& id) {
  Monitor("device_del " + id);
}

// The id also names the chardev, so it must be one that Start created. The pty behind it outlives
// the unplugging, and the path from Pty stays valid.
void QemuGuest::PlugAdapter(const std::string& id, const std::string& serial) {
  Monitor("device_add usb-serial,id=" + id + ",chardev=" + id + ",serial=" + serial);
}

std::string QemuGuest::Log() const {
  return testing_support::ReadText(log_) + testing_support::ReadText(workDir_ + "/qemu.err") +
         "\nconsole: " + received_;
}

// A xorshift generator with a fixed start gives the same bytes on each run, and a shorter file is
// the beginning of a longer one. The start must not be zero, since zero would stay zero.
std::string PatternFile(const std::string& path, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 0x9E3779B9u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace vorn::guesttest
