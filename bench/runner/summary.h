#pragma once
// Medians of the repeated trials, and the ratios to the bare responder's.

#include <cstdint>
#include <vector>

#include "runner/bench_run.h"

namespace vorn::bench {

double Median(std::vector<double> values);

struct DownloadSummary {
  int trials = 0;  // those that succeeded
  double throughput = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;        // the worst of every trial
  double cpuPerMiB = 0;  // seconds, less the start-up cost of a download of no bytes
};

DownloadSummary Summarise(const HostFigures& figures, std::uint16_t block, std::uint32_t size);
// CPU seconds of a download of no bytes.
double StartUpCpu(const HostFigures& figures);
double StartUpRssKiB(const HostFigures& figures);

}  // namespace vorn::bench
