#pragma once
// vorn-target's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/line_pacing.h"
#include "sim/target_download.h"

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
  unsigned retries = 0;          // more tries of a block whose reply did not come
  std::uint32_t speed = 115200;  // for --device
  // The line model: --pace, --pace-format, --request-latency, --reply-latency.
  sim::LinePacing pacing;
  unsigned boards = 1;
  double boardGapMs = 200;
  std::vector<unsigned> replugAfter;  // sorted, each once
  double replugGapMs = 500;
  std::optional<std::uint32_t> hangUpAt;
  std::vector<sim::ByteRange> skip;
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
