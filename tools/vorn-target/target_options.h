#pragma once
// vorn-target's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::tools {

struct TargetOptions {
  std::optional<std::uint32_t> size;
  std::string device;   // --device PATH
  std::string ptyLink;  // --pty-link PATH
  std::uint16_t block = 4096;
  // --probe-until-answered or --probe-once, the later one; else on with --pty-link.
  bool probeUntilAnswered = false;
  std::string out;
  std::string expect;
  bool json = false;
  double timeout = 10;           // seconds for each reply
  std::uint32_t speed = 115200;  // for --device
};

enum class TargetCommand { kRun, kHelp, kVersion, kBadUsage };

struct TargetInvocation {
  TargetCommand command = TargetCommand::kBadUsage;
  TargetOptions options;
  std::string error;
};

TargetInvocation ParseTargetArgs(const std::vector<std::string>& args);

extern const char* const kTargetUsage;
extern const char* const kTargetUsageHint;

}  // namespace vorn::tools
