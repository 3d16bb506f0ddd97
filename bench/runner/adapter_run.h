#pragma once
// The adapter part of a run: every host through a modelled USB-serial adapter, a pty paced
// as a line at a given speed whose requests wait a fixed latency (the adapter's latency
// timer) before the host sees them; replies pass without delay.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runner/bench_files.h"
#include "runner/download_trial.h"

namespace vorn::bench {

struct AdapterOptions {
  std::vector<std::uint32_t> speeds = {115200, 921600, 3000000};
  std::vector<std::uint16_t> blocks = {128, 1024, 4096};
  std::vector<double> latenciesMs = {16, 1};
  // Each file is sized so that a download takes about this long at the longest latency.
  double cellSeconds = 3;
  int repetitions = 1;
};

struct AdapterKey {
  std::uint32_t speed;
  std::uint16_t block;
  double latencyMs;
  std::size_t host;  // its index among the run's hosts
  bool operator<(const AdapterKey& o) const {
    return std::tie(speed, block, latencyMs, host) <
           std::tie(o.speed, o.block, o.latencyMs, o.host);
  }
};

struct AdapterFigures {
  std::map<AdapterKey, std::vector<TrialResult>> trials;                   // one per repetition
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint32_t> sizes;  // by speed, block
};

// The wire time of one exchange (request and reply, 8N1) and what the line alone allows.
double AdapterWireSeconds(std::uint32_t speed, std::uint16_t block);
// File bytes per second with nothing but the wire and the latency: a host that takes no time.
double AdapterModelThroughput(std::uint32_t speed, std::uint16_t block, double latencyMs);

// Progress goes to standard error; failed trials are added to failures.
AdapterFigures RunAdapter(const Programs& programs, BenchFiles& files,
                          const AdapterOptions& options, std::vector<std::string>& failures);

}  // namespace vorn::bench
