#pragma once
// One run of an emulated board under QEMU: the LM3S6965 with its RAM loader, or the
// microbit's nRF51 with its bootloader; its UART on a pty. QEMU says which pty
// ("char device redirected to /dev/pts/N") but cannot put a link of our choosing to it, so
// the test makes the link. Every run is ended by its owner: Wait kills a run that outlives
// its limit, and the destructor kills one still running.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vorn::boardtest {

// How to run the board: the machine, the program QEMU loads, its semihosting arguments.
struct QemuRun {
  std::string machine = "lm3s6965evb";
  std::string kernel = VORN_BOARD_ELF;
  std::vector<std::string> args;  // "block=N" and the like
  // Stopped before its first instruction, with a monitor on a socket in the working
  // directory: the line is set up first, then Continue starts it.
  bool paused = false;
};

// The microbit with its bootloader, stopped until Continue.
QemuRun Microbit(int block, std::vector<std::string> more = {});

class QemuBoard {
 public:
  // Starts QEMU in workDir with the board's loader, asking for blocks of block bytes; its
  // output goes to NAME.out and NAME.err there. Waits up to 10 s for the pty; false, with the
  // reason, when QEMU could not be run (missing: scripts/install-deps installs it).
  bool Start(const std::string& workDir, const std::string& name, int block, std::string& error);
  bool Start(const std::string& workDir, const std::string& name, const QemuRun& run,
             std::string& error);
  // A command for the monitor of a paused run ("cont", "system_reset", "xp /1wx 0x2000",
  // "quit"); what the monitor answered, empty when it could not be reached.
  std::string Monitor(const std::string& command) const;
  bool Continue() const { return !Monitor("cont").empty(); }
  // The word at a physical address, as the monitor reads it; -1 when it cannot.
  long long Word(std::uint32_t address) const;
  // Waits up to limit for the board's output to hold text count times.
  bool WaitForOutput(const std::string& text, int count, std::chrono::milliseconds limit) const;
  int Count(const std::string& text) const;
  // Points link at the board's pty, replacing what was there in one step.
  void LinkAs(const std::string& link) const;
  // QEMU's exit status once it has ended; a run still going at the limit is killed, and
  // then -1 is returned.
  int Wait(std::chrono::milliseconds limit);
  int Kill() { return child_.Kill(); }
  void Signal(int signal) const { child_.Signal(signal); }
  // What the board printed over semihosting: the line of the loaded image, or empty.
  std::string ImageLine() const { return LineStartingWith("vorn board image: "); }
  // The loader's own figures: "vorn board loader: B bytes in T ms, R requests, K retries,
  // block N", or empty.
  std::string LoaderLine() const { return LineStartingWith("vorn board loader: "); }
  std::string LineStartingWith(const std::string& prefix) const;
  const std::string& PtyPath() const { return pty_; }
  std::string Output() const;

 private:
  testing_support::ChildProcess child_;
  std::string out_, err_, pty_, monitor_;
};

// The line the image prints when it runs: its payload's size and CRC-32, as worked out here
// from the image file (header, then payload).
std::string ExpectedImageLine(const std::vector<std::uint8_t>& imageFile);

std::vector<std::uint8_t> ReadBytes(const std::string& path);

}  // namespace vorn::boardtest
