// The adapter part of a run: every host through a modelled USB-serial adapter.
#include "runner/adapter_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runner/line_capacity.h"

namespace vorn::bench {

namespace {

// Enough blocks that the start and the end of a download weigh little.
constexpr double kMinBlocks = 16;
constexpr double kBitsPerByte = 10;  // 8N1

// Sized for the longest latency, so one file serves all latencies of a speed and block and their
// rates compare like with like. It needs at least one latency. At 115200 bit/s, blocks of 128 and
// 16 ms, an exchange takes about 28.15 ms; 3 s hold 106.6 of them, rounded up to 107 blocks or
// 13696 bytes.
std::uint32_t CellSize(const AdapterOptions& options, std::uint32_t speed, std::uint16_t block) {
  const double latency = *std::max_element(options.latenciesMs.begin(), options.latenciesMs.end());
  const double exchange = AdapterWireSeconds(speed, block) + latency / 1e3;
  // The minimum takes over on slow lines with large blocks: at 115200 bit/s and blocks of 4096, 3
  // s hold only 9 exchanges, so 16 blocks are used.
  const double blocks = std::max(kMinBlocks, std::ceil(options.cellSeconds / exchange));
  return static_cast<std::uint32_t>(blocks) * block;
}

}  // namespace

double AdapterWireSeconds(std::uint32_t speed, std::uint16_t block) {
  return ExchangeWireSeconds(speed, kBitsPerByte, block);
}

double AdapterModelThroughput(std::uint32_t speed, std::uint16_t block, double latencyMs) {
  // The latency counts once per exchange, since only requests wait for it. Blocks of 128 at 115200
  // bit/s and 16 ms give about 4.5 kB/s.
  return block / (AdapterWireSeconds(speed, block) + latencyMs / 1e3);
}

AdapterFigures RunAdapter(const Programs& programs, BenchFiles& files,
                          const AdapterOptions& options, std::vector<std::string>& failures) {
  AdapterFigures figures;
  std::map<std::uint32_t, std::string> byteFiles;  // by size
  for (int rep = 0; rep < options.repetitions; ++rep) {
    for (std::uint32_t speed : options.speeds) {
      for (std::uint16_t block : options.blocks) {
        const std::uint32_t size = CellSize(options, speed, block);
        figures.sizes[{speed, block}] = size;
        // An empty path marks a size whose file is not made yet. Later rounds, and other cells of
        // equal size, reuse the file.
        std::string& file = byteFiles[size];
        if (file.empty())
          file = files.MakeFile("adapter-" + std::to_string(size) + ".bin", size, 5);
        std::fprintf(stderr,
                     "vorn-bench: adapter, %u bit/s, blocks of %u, %u bytes, round %d of %d\n",
                     speed, block, size, rep + 1, options.repetitions);
        for (double latency : options.latenciesMs) {
          // Hosts form the innermost loop, so they take turns under the same speed, block and
          // latency.
          for (std::size_t h = 0; h < programs.hosts.size(); ++h) {
            TrialPlan plan{files.NewWorkDir(), file, size, block, true, TargetLine{speed, latency}};
            TrialResult result = RunDownloadTrial(programs, programs.hosts[h], plan);
            if (!result.ok) {
              std::fprintf(stderr, "vorn-bench: failed: %s\n", result.error.c_str());
              failures.push_back(result.error);
            }
            // Failed results are stored too, which lets the report tell a failed cell from a
            // measured one. The error has to be read before this move.
            figures.trials[{speed, block, latency, h}].push_back(std::move(result));
          }
        }
      }
    }
  }
  return figures;
}

}  // namespace vorn::bench
