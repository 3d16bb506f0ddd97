#pragma once
// The fixture of the end-to-end tests of vorn-serve, vorn-target and the demo script, one file
// per program: their working directory, runs of the programs and a guard for ./COM1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "download/frame_assembler.h"
#include "sim/pty_pair.h"
#include "sim/target.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn::tool_test {

inline Bytes Pattern(std::size_t size, std::uint32_t seed = 1) {
  return testing_support::BytePattern(size, seed);
}

// Reads and drops whatever comes on fd for that long; the count dropped.
inline std::size_t DropFor(int fd, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  std::size_t dropped = 0;
  for (auto now = std::chrono::steady_clock::now(); now < end;
       now = std::chrono::steady_clock::now()) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    std::uint8_t sink[256];
    const ssize_t n = read(fd, sink, sizeof sink);
    if (n > 0) dropped += static_cast<std::size_t>(n);
  }
  return dropped;
}

class ToolsE2e : public testing_support::ToolTest {
 protected:
  Bytes ReadBytes(const std::string& name) const {
    std::string text = ReadText(Path(name));
    return Bytes(text.begin(), text.end());
  }

  int Run(const std::string& tool, const std::string& name, std::vector<std::string> args) {
    ChildProcess child;
    Start(child, tool, name, std::move(args));
    return child.Wait(kLimit);
  }

  // For a test that expects vorn-serve to stop before it opens a port: should it go on
  // with COM1 after all, it finds this pty, so /dev/ttyS0 is never opened.
  void GuardCom1() {
    const bool made = guard_.Create().Ok();
    LinkCom1To(made ? guard_.NearPath() : Path("no-pty"));  // never no link at all
    ASSERT_TRUE(made);
  }

  // ./COM1 as the test's own link, to the target's link name for instance: it stays while
  // the test runs, so a target that has gone leaves a link to nowhere, never no ./COM1.
  void LinkCom1To(const std::string& path) const { fs::create_symlink(path, Path("COM1")); }

  sim::PtyPair guard_;
};

}  // namespace vorn::tool_test
