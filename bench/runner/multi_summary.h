#pragma once
// Medians of a series of many-port trials.

#include <cstdint>

#include "runner/multi_run.h"

namespace vorn::bench {

struct MultiSummary {
  int trials = 0;             // those that succeeded
  double portSeconds = 0;     // a port's download, the median port
  double worstSeconds = 0;    // the slowest port's
  double portThroughput = 0;  // file bytes per second, the median port
  double throughput = 0;      // every port's file bytes over the span of the downloads
  double cpuPercent = 0;      // the host's CPU time over that span, in % of one core
  double cpuPerMiB = 0;       // seconds per MiB served on all ports, start-up included
  double maxRssMiB = 0;       // the highest of every trial
  double trialCores = 0;      // used by the host and the targets over the span
  double idleCores = -1;      // left idle on the machine while the host ran; -1 unknown
};

MultiSummary SummariseMulti(const MultiFigures& figures, const MultiKey& key, std::uint32_t size);

}  // namespace vorn::bench
