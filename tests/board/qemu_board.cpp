// One run of the emulated LM3S6965 board under QEMU.
#include "qemu_board.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "vorn_image.h"

namespace vorn::boardtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The run is paused, so the guest executes nothing until a command such as `cont` goes through
// Monitor(). The words in `more` follow the block size on the guest's command line.
QemuRun Microbit(int block, std::vector<std::string> more) {
  QemuRun run;
  run.machine = "microbit";
  run.kernel = VORN_NRF51_BOOT;
  run.args = {"block=" + std::to_string(block)};
  run.args.insert(run.args.end(), more.begin(), more.end());
  run.paused = true;
  return run;
}

bool QemuBoard::Start(const std::string& workDir, const std::string& name, int block,
                      std::string& error) {
  QemuRun run;
  run.args = {"block=" + std::to_string(block)};
  return Start(workDir, name, run, error);
}

// Launches QEMU and returns true only once its serial pty is known, because LinkAs() needs that
// path. On false, `error` says why and no child is left running.
bool QemuBoard::Start(const std::string& workDir, const std::string& name, const QemuRun& run,
                      std::string& error) {
  out_ = (fs::path(workDir) / (name + ".out")).string();
  err_ = (fs::path(workDir) / (name + ".err")).string();
  // In the test's own directory: other runs of QEMU on this machine have their own.
  monitor_ = run.paused ? (fs::path(workDir) / (name + ".monitor")).string() : "";
  // Each arg= becomes one word of the guest's command line, with "board" in the place of the
  // program's name: a block of 1024 gives "...,arg=board,arg=block=1024". QEMU splits this option
  // at commas, so an argument must not hold a single one.
  std::string semihosting = "enable=on,target=native,arg=board";
  for (const std::string& arg : run.args) semihosting += ",arg=" + arg;
  testing_support::ChildCommand command;
  command.argv = {VORN_QEMU_PATH,
                  "-M",
                  run.machine,
                  "-nographic",
                  "-monitor",
                  run.paused ? "unix:" + monitor_ + ",server=on,wait=off" : "none",
                  "-net",
                  "none",
                  "-serial",
                  "pty",
                  "-semihosting-config",
                  semihosting,
                  "-kernel",
                  run.kernel};
  if (run.paused) command.argv.push_back("-S");
  command.workDir = workDir;
  command.stdoutPath = out_;
  command.stderrPath = err_;
  if (!child_.Start(command, error)) {
    error = std::string(VORN_QEMU_PATH) + " could not be run (scripts/install-deps installs " +
            "qemu-system-arm): " + error;
    return false;
  }
  const std::string kRedirected = "char device redirected to ";
  for (int i = 0; i < 1000; ++i) {
    const std::string text = Output();
    const std::size_t at = text.find(kRedirected);
    // The file may be read while QEMU is still writing it, so the path counts only once the space
    // after it has come. Otherwise "/dev/pts/12" could be taken as "/dev/pts/1".
    const std::size_t end = at == std::string::npos ? at : text.find(' ', at + kRedirected.size());
    if (end != std::string::npos) {
      pty_ = text.substr(at + kRedirected.size(), end - at - kRedirected.size());
      return true;
    }
    // This wait is also the loop's pause, giving QEMU about 10 s in all; a child that has already
    // exited ends the loop at once.
    if (child_.Wait(10ms) >= 0) break;
  }
  child_.Kill();
  error = std::string(VORN_QEMU_PATH) + " did not say where its pty is (missing? " +
          "scripts/install-deps installs qemu-system-arm): " + Output();
  return false;
}

// A symlink cannot be created over an existing one, but a rename replaces it in one step, so
// whoever opens `link` finds the old pty or the new one, never a gap.
void QemuBoard::LinkAs(const std::string& link) const {
  fs::create_symlink(pty_, link + ".new");
  fs::rename(link + ".new", link);
}

// Opens a fresh connection for each command. The result is empty when the run was not paused or
// the socket cannot be reached, and "(closed)" when the command went out but nothing came back.
std::string QemuBoard::Monitor(const std::string& command) const {
  if (monitor_.empty()) return "";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", monitor_.c_str());
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // The monitor greets with a banner and "(qemu) "; the command's answer ends with the
    // next prompt, or with the socket's end when the command ends QEMU.
    auto readUntilPrompt = [&](std::string& into) {
      pollfd p{fd, POLLIN, 0};
      char chunk[512];
      // The 5 s limit applies to each wait for more bytes, not to the whole answer.
      while (into.find("(qemu) ") == std::string::npos && poll(&p, 1, 5000) > 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        into.append(chunk, static_cast<std::size_t>(n));
      }
    };
    std::string banner;
    // The banner's own prompt must be consumed first, or it would pass for the end of the
    // command's answer.
    readUntilPrompt(banner);
    const std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      readUntilPrompt(reply);
      if (reply.empty()) reply = "(closed)";
    }
  }
  close(fd);
  return reply;
}

// Reads one 32-bit word of physical memory. The wider return type keeps 0xffffffff (4294967295)
// apart from the -1 that means no value came.
long long QemuBoard::Word(std::uint32_t address) const {
  char command[40];
  std::snprintf(command, sizeof command, "xp /1wx 0x%x", address);
  const std::string reply = Monitor(command);
  const std::size_t at = reply.find(": 0x");
  if (at == std::string::npos) return -1;
  // Skipping two characters drops the colon and space, leaving "0x..." for the base 16 parse.
  return std::stoll(reply.substr(at + 2), nullptr, 16);
}

int QemuBoard::Count(const std::string& text) const {
  const std::string all = Output();
  int n = 0;
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// Counts from the start of the run, so text already printed is included: to see a second
// occurrence, pass 2.
bool QemuBoard::WaitForOutput(const std::string& text, int count,
                              std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (Count(text) < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A negative result means QEMU was still running at the limit and has been killed.
int QemuBoard::Wait(std::chrono::milliseconds limit) {
  int status = child_.Wait(limit);
  if (status < 0) child_.Kill();
  return status;
}

std::string QemuBoard::LineStartingWith(const std::string& prefix) const {
  const std::string text = Output();  // semihosting writes to QEMU's standard error
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return "";
  // Without a newline the length is huge and substr stops at the end of the text.
  return text.substr(at, text.find('\n', at) - at);
}

// Both files are read afresh on each call, standard output first, so the order across the two is
// not the order of printing.
std::string QemuBoard::Output() const {
  return testing_support::ReadText(out_) + testing_support::ReadText(err_);
}

// The size and CRC cover the payload alone: with the 24-byte header, a file of 5024 bytes gives
// "5000 bytes".
std::string ExpectedImageLine(const std::vector<std::uint8_t>& imageFile) {
  if (imageFile.size() < VORN_IMAGE_HEADER_SIZE) return "(no image)";
  const std::uint8_t* payload = imageFile.data() + VORN_IMAGE_HEADER_SIZE;
  const std::size_t size = imageFile.size() - VORN_IMAGE_HEADER_SIZE;
  char line[80];
  std::snprintf(line, sizeof line, "vorn board image: %zu bytes, crc32 %08x", size,
                static_cast<unsigned>(vorn_crc32(0, payload, size)));
  return line;
}

// A file that cannot be opened yields an empty vector, which ExpectedImageLine() turns into "(no
// image)".
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vorn::boardtest
