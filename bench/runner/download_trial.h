#pragma once
// One download: vorn-target pulls a file from one host over a fresh pty, and both sides
// are measured.

#include <cstdint>
#include <string>

#include "runner/hosts.h"
#include "runner/target_command.h"

namespace vorn::bench {

struct TrialPlan {
  std::string workDir;     // fresh and empty; COM1 is linked here
  std::string file;        // the file the host serves
  std::uint32_t size = 0;  // bytes the target asks for: the file's size, or 0 for none
  std::uint16_t block = 4096;
  bool check = false;  // the target checks every byte against file
  TargetLine line;     // a bare pty unless paced
};

struct TrialResult {
  bool ok = false;
  std::string error;
  // From the target: file bytes per second, and the block requests' turnaround in seconds.
  double throughput = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
  // From the host's resource usage at its exit.
  double cpuSeconds = 0;
  long maxRssKiB = 0;
  // The application's Download dialog stayed open after the target had gone and was
  // cancelled: the byte after the end was lost in the hang-up.
  bool cancelled = false;
};

TrialResult RunDownloadTrial(const Programs& programs, const Host& host, const TrialPlan& plan);

}  // namespace vorn::bench
