#pragma once
// The fixture of the tests that run the command-line tools: a fresh working directory, where
// each run's standard output and error land in NAME.out and NAME.err.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/status_text.h"
#include "support/temp_dir.h"

// What the tests of the command-line tools begin with: the programs under test (their paths
// come from the build as VORN_SERVE_PATH and VORN_TARGET_PATH), a bound on hangs and the
// names they all use. A test brings them in with "using namespace vorn::tool_test;".
namespace vorn::tool_test {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::TextOf;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline constexpr std::chrono::seconds kLimit{60};  // only against hanging
#ifdef VORN_SERVE_PATH
inline const std::string kServe = VORN_SERVE_PATH;
#endif
#ifdef VORN_TARGET_PATH
inline const std::string kTarget = VORN_TARGET_PATH;
#endif

}  // namespace vorn::tool_test

namespace vorn::testing_support {

class ToolTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return work_.File(name); }
  std::string Out(const std::string& name) const { return ReadText(Path(name + ".out")); }
  std::string Err(const std::string& name) const { return ReadText(Path(name + ".err")); }

  std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  void Start(ChildProcess& child, const std::string& tool, const std::string& name,
             std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    ASSERT_TRUE(child.Start(args, dir_, Path(name + ".out"), Path(name + ".err")));
  }

  // Waits up to 10 s for something to appear at name, a target's link for instance.
  bool WaitForPath(const std::string& name) const {
    for (int i = 0; i < 1000; ++i) {
      std::error_code error;
      if (std::filesystem::exists(Path(name), error)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Points link at path in one step, as udev replaces a by-id link.
  void LinkTo(const std::string& link, const std::string& path) const {
    std::filesystem::create_symlink(path, Path(link + ".new"));
    std::filesystem::rename(Path(link + ".new"), Path(link));
  }

  TempDir work_;
  const std::string dir_ = work_.Path().string();
};

}  // namespace vorn::testing_support
