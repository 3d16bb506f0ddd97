// vorn-bench: every host against vorn-target over ptys; prints the tables in Markdown.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "runner/bench_run.h"
#include "runner/report.h"

namespace {

using namespace vorn::bench;

const char* const kUsage =
    "Usage: vorn-bench [options]\n"
    "  --reps N        runs of each download (default 5)\n"
    "  --size MIB      the throughput file (default 16)\n"
    "  --big MIB       the memory file (default 256)\n"
    "  --blocks LIST   block sizes, comma separated (default 128,1024,4096,65535)\n"
    "  --silent SECS   idle time on a silent line (default 10)\n"
    "  --hung-up SECS  idle time after the hang-up (default 5)\n"
    "  --quick         --reps 1 --size 4 --big 64 --silent 2 --hung-up 1\n"
    "  --tmp DIR       where the files go (default: the system's temporary folder)\n"
    "  --keep          leave them there\n";

bool Number(const char* text, unsigned long max, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= max;
}

bool ParseBlocks(const std::string& list, std::vector<std::uint16_t>& blocks) {
  blocks.clear();
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    unsigned long block = 0;
    if (!Number(item.c_str(), 65535, block)) return false;
    blocks.push_back(static_cast<std::uint16_t>(block));
  }
  return !blocks.empty();
}

bool Parse(int argc, char** argv, BenchOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    unsigned long n = 0;
    if (arg == "--quick") {
      o.repetitions = 1;
      o.size = 4u << 20;
      o.bigSize = 64u << 20;
      o.silent = std::chrono::seconds(2);
      o.hungUp = std::chrono::seconds(1);
      continue;
    }
    if (arg == "--keep") {
      o.keep = true;
      continue;
    }
    ++i;
    if (arg == "--tmp" && *value) {
      o.tempRoot = value;
    } else if (arg == "--blocks") {
      if (!ParseBlocks(value, o.blocks)) return false;
    } else if (!Number(value, 4095, n)) {
      return false;
    } else if (arg == "--reps") {
      o.repetitions = static_cast<int>(n);
    } else if (arg == "--size" || arg == "--big") {
      (arg == "--size" ? o.size : o.bigSize) = static_cast<std::uint32_t>(n << 20);
    } else if (arg == "--silent" || arg == "--hung-up") {
      (arg == "--silent" ? o.silent : o.hungUp) = std::chrono::seconds(n);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  if (!Parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  BenchRun run = RunBenchmark(BuiltPrograms(), options);
  PrintReport(run, stdout);
  return run.failures.empty() ? 0 : 2;
}
