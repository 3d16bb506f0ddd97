// vorn-bench: every host against vorn-target over ptys, and against the emulated board;
// prints the tables in Markdown.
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
    "  --only LIST     the parts to run, comma separated: one-port, multi, adapter, board\n"
    "                  (default all four)\n"
    "  --ports LIST    many ports: the numbers of ports, comma separated (default 1,4,16,32)\n"
    "  --multi-size MIB  many ports, unpaced: the file (default 16)\n"
    "  --paced-size KIB  many ports, paced at 921600 bit/s: the file (default 1024)\n"
    "  --multi-reps N  many ports: runs of each (default 1)\n"
    "  --cell-secs S   adapter: each download's length by the model (default 3)\n"
    "  --adapter-reps N  adapter: runs of each (default 1)\n"
    "  --board-reps N  board: runs of each host at each block size (default 3)\n"
    "  --quick         --reps 1 --size 4 --big 64 --silent 2 --hung-up 1 --multi-size 1\n"
    "                  --paced-size 64, adapter downloads of half a second\n"
    "  --tmp DIR       where the files go (default: the system's temporary folder)\n"
    "  --keep          leave them there\n";

// Accepts a decimal number from 1 to max that fills the whole text: an empty text, 0 and 12x all
// fail. On overflow strtoul returns ULONG_MAX, which is above the limits used here.
bool Number(const char* text, unsigned long max, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= max;
}

// Replaces the list instead of adding to it. An empty item, as in 128,,1024, fails in Number; the
// limit of 65535 keeps the cast to 16 bits exact. After a failure the list may be partly filled,
// but main then exits without using it.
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

bool ParseList(const std::string& list, unsigned long max, std::vector<unsigned long>& items) {
  items.clear();
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    unsigned long n = 0;
    if (!Number(item.c_str(), max, n)) return false;
    items.push_back(n);
  }
  return !items.empty();
}

bool ParseParts(const std::string& list, BenchOptions& o) {
  // Everything is switched off first, so that only the named parts run. An empty list leaves all
  // four off and is refused.
  o.onePort = o.multi = o.adapter = o.board = false;
  std::istringstream in(list);
  for (std::string part; std::getline(in, part, ',');) {
    if (part == "one-port") {
      o.onePort = true;
    } else if (part == "multi") {
      o.multi = true;
    } else if (part == "adapter") {
      o.adapter = true;
    } else if (part == "board") {
      o.board = true;
    } else {
      return false;
    }
  }
  return o.onePort || o.multi || o.adapter || o.board;
}

// Writes over the fields it covers at the moment the option is read, so order matters: --quick
// --reps 3 makes three runs of each download, --reps 3 --quick makes one.
void Quick(BenchOptions& o) {
  o.repetitions = 1;
  o.size = 4u << 20;
  o.bigSize = 64u << 20;
  o.silent = std::chrono::seconds(2);
  o.hungUp = std::chrono::seconds(1);
  o.multiOptions.size = 1u << 20;
  o.multiOptions.pacedSize = 64u << 10;
  // Half a second can be set only here, since --cell-secs takes whole seconds.
  o.adapterOptions.cellSeconds = 0.5;
  o.boardOptions.repetitions = 1;
}

bool Parse(int argc, char** argv, BenchOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A missing value becomes an empty text, which the number and list parsers refuse. An empty
    // --tmp falls through the chain to the number check and fails there.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    unsigned long n = 0;
    if (arg == "--quick") {
      Quick(o);
      continue;
    }
    if (arg == "--keep") {
      o.keep = true;
      continue;
    }
    // Steps over the value; the options without one have already gone back to the loop.
    ++i;
    if (arg == "--tmp" && *value) {
      o.tempRoot = value;
    } else if (arg == "--blocks") {
      if (!ParseBlocks(value, o.blocks)) return false;
    } else if (arg == "--only") {
      if (!ParseParts(value, o)) return false;
    } else if (arg == "--ports") {
      std::vector<unsigned long> ports;
      // ParseList works in unsigned long, so the checked numbers, 1 to 256, are then copied into
      // the options' own list.
      if (!ParseList(value, 256, ports)) return false;
      o.multiOptions.ports.assign(ports.begin(), ports.end());
    } else if (arg == "--paced-size") {
      // The limit is 4095 MiB written in KiB, so the shift to bytes below still fits in 32 bits.
      if (!Number(value, 4095ul << 10, n)) return false;
      o.multiOptions.pacedSize = static_cast<std::uint32_t>(n << 10);
    } else if (!Number(value, 4095, n)) {
      // The options below share this check and take 1 to 4095; the limit also keeps a size in MiB
      // within 32 bits once shifted to bytes. An option of unknown name is refused here or, if a
      // valid number follows it, by the last branch.
      return false;
    } else if (arg == "--reps") {
      o.repetitions = static_cast<int>(n);
    } else if (arg == "--size" || arg == "--big") {
      (arg == "--size" ? o.size : o.bigSize) = static_cast<std::uint32_t>(n << 20);
    } else if (arg == "--multi-size") {
      o.multiOptions.size = static_cast<std::uint32_t>(n << 20);
    } else if (arg == "--multi-reps") {
      o.multiOptions.repetitions = static_cast<int>(n);
    } else if (arg == "--adapter-reps") {
      o.adapterOptions.repetitions = static_cast<int>(n);
    } else if (arg == "--board-reps") {
      o.boardOptions.repetitions = static_cast<int>(n);
    } else if (arg == "--cell-secs") {
      o.adapterOptions.cellSeconds = static_cast<double>(n);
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
  // The report is printed even when trials failed. The exit status tells the cases apart: 0 for no
  // failures, 2 for recorded failures, 1 above for a bad command line.
  return run.failures.empty() ? 0 : 2;
}
