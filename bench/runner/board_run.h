#pragma once
// The emulated board as the target: QEMU's LM3S6965 with vorn's loader, each host serving it
// the board's image at a few block sizes. The board's own clock times each download, from
// the probe's answer to the end request.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runner/bench_files.h"
#include "runner/hosts.h"

namespace vorn::bench {

struct BoardOptions {
  std::vector<std::uint16_t> blocks = {64, 1024, 4096};
  int repetitions = 3;
};

struct BoardTrial {
  std::uint32_t bytes = 0;  // the image's payload
  double ms = 0;            // by the board's 1 ms tick
  std::uint32_t requests = 0;
  std::uint32_t retries = 0;
};

struct BoardFigures {
  std::uint32_t imageSize = 0;  // the whole file served, header included
  // By block size, by host (in the order of the hosts), one per repetition.
  std::map<std::uint16_t, std::vector<std::vector<BoardTrial>>> trials;
};

BoardFigures RunBoard(const Programs& programs, BenchFiles& files, const BoardOptions& options,
                      std::vector<std::string>& failures);

void PrintBoardReport(const BoardFigures& figures, const std::vector<Host>& hosts,
                      const BoardOptions& options, std::FILE* out);

}  // namespace vorn::bench
