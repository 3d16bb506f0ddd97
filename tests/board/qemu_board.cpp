// One run of the emulated LM3S6965 board under QEMU.
#include "qemu_board.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "vorn_image.h"

namespace vorn::boardtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool QemuBoard::Start(const std::string& workDir, const std::string& name, int block,
                      std::string& error) {
  out_ = (fs::path(workDir) / (name + ".out")).string();
  err_ = (fs::path(workDir) / (name + ".err")).string();
  testing_support::ChildCommand command;
  command.argv = {VORN_QEMU_PATH,
                  "-M",
                  "lm3s6965evb",
                  "-nographic",
                  "-monitor",
                  "none",
                  "-net",
                  "none",
                  "-serial",
                  "pty",
                  "-semihosting-config",
                  "enable=on,target=native,arg=board,arg=block=" + std::to_string(block),
                  "-kernel",
                  VORN_BOARD_ELF};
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
    const std::size_t end = at == std::string::npos ? at : text.find(' ', at + kRedirected.size());
    if (end != std::string::npos) {
      pty_ = text.substr(at + kRedirected.size(), end - at - kRedirected.size());
      return true;
    }
    if (child_.Wait(10ms) >= 0) break;
  }
  child_.Kill();
  error = std::string(VORN_QEMU_PATH) + " did not say where its pty is (missing? " +
          "scripts/install-deps installs qemu-system-arm): " + Output();
  return false;
}

void QemuBoard::LinkAs(const std::string& link) const {
  fs::create_symlink(pty_, link + ".new");
  fs::rename(link + ".new", link);
}

int QemuBoard::Wait(std::chrono::milliseconds limit) {
  int status = child_.Wait(limit);
  if (status < 0) child_.Kill();
  return status;
}

std::string QemuBoard::LineStartingWith(const std::string& prefix) const {
  const std::string text = Output();  // semihosting writes to QEMU's standard error
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

std::string QemuBoard::Output() const {
  return testing_support::ReadText(out_) + testing_support::ReadText(err_);
}

std::string ExpectedImageLine(const std::vector<std::uint8_t>& imageFile) {
  if (imageFile.size() < VORN_IMAGE_HEADER_SIZE) return "(no image)";
  const std::uint8_t* payload = imageFile.data() + VORN_IMAGE_HEADER_SIZE;
  const std::size_t size = imageFile.size() - VORN_IMAGE_HEADER_SIZE;
  char line[80];
  std::snprintf(line, sizeof line, "vorn board image: %zu bytes, crc32 %08x", size,
                static_cast<unsigned>(vorn_crc32(0, payload, size)));
  return line;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vorn::boardtest
