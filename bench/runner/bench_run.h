#pragma once
// One run of the whole benchmark: every host against vorn-target, alternating, and the
// figures it gives.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runner/adapter_run.h"
#include "runner/board_run.h"
#include "runner/download_trial.h"
#include "runner/hosts.h"
#include "runner/idle_trial.h"
#include "runner/multi_run.h"

namespace vorn::bench {

struct BenchOptions {
  int repetitions = 5;
  std::uint32_t size = 16u << 20;      // the throughput file
  std::uint32_t bigSize = 256u << 20;  // the memory file
  std::vector<std::uint16_t> blocks = {128, 1024, 4096, 65535};
  std::chrono::milliseconds silent{10'000};
  std::chrono::milliseconds hungUp{5'000};
  std::string tempRoot;  // where the files and working directories go
  bool keep = false;     // leave them there afterwards
  // The parts of the run: one port unpaced, many ports, the modelled adapter.
  bool onePort = true;
  bool multi = true;
  bool adapter = true;
  bool board = true;  // the emulated board under QEMU
  MultiOptions multiOptions;
  AdapterOptions adapterOptions;
  BoardOptions boardOptions;
};

struct HostFigures {
  // By block size, one per repetition.
  std::map<std::uint16_t, std::vector<TrialResult>> downloads;
  std::vector<TrialResult> empty;  // downloads of no bytes: start-up and shut-down
  TrialResult big;                 // the memory file
  IdleResult idle;
};

struct BenchRun {
  BenchOptions options;
  std::vector<Host> hosts;
  std::vector<HostFigures> figures;  // in the order of hosts; empty without the one-port part
  MultiFigures multi;
  AdapterFigures adapter;
  BoardFigures board;
  std::vector<std::string> failures;
};

// Progress goes to standard error.
BenchRun RunBenchmark(const Programs& programs, const BenchOptions& options);

}  // namespace vorn::bench
