#pragma once
// The many-ports part of a run: vorn-serve on 1 to N ports at once, paced as real lines and
// unpaced, beside the bare responder on one port.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runner/bench_files.h"
#include "runner/multi_trial.h"

namespace vorn::bench {

struct MultiOptions {
  std::vector<int> ports = {1, 4, 16, 32};
  std::vector<std::uint16_t> blocks = {128, 1024, 4096};
  std::uint32_t size = 16u << 20;      // unpaced
  std::uint32_t pacedSize = 1u << 20;  // paced: at 921600 bit/s 16 MiB would take minutes
  TargetLine paced{921600, 1};
  int repetitions = 1;
};

enum class MultiMode { kPaced, kUnpaced };

// One series of trials: a host (its index among the run's hosts) on some ports.
struct MultiKey {
  MultiMode mode;
  std::uint16_t block;
  std::size_t host;
  int ports;
  bool operator<(const MultiKey& o) const {
    return std::tie(mode, block, host, ports) < std::tie(o.mode, o.block, o.host, o.ports);
  }
};

struct MultiFigures {
  std::map<MultiKey, std::vector<MultiResult>> trials;  // one per repetition
};

// Progress goes to standard error; failed trials are added to failures.
MultiFigures RunMultiPort(const Programs& programs, BenchFiles& files, const MultiOptions& options,
                          std::vector<std::string>& failures);

}  // namespace vorn::bench
