// The many-ports part of a run: vorn-serve on 1 to N ports at once.
#include "runner/multi_run.h"

#include <cstdio>

namespace vorn::bench {

namespace {

// On a miss index ends at hosts.size(), so test the pointer before using it.
const Host* Find(const Programs& programs, HostKind kind, std::size_t& index) {
  for (index = 0; index < programs.hosts.size(); ++index) {
    if (programs.hosts[index].kind == kind) return &programs.hosts[index];
  }
  return nullptr;
}

}  // namespace

MultiFigures RunMultiPort(const Programs& programs, BenchFiles& files, const MultiOptions& options,
                          std::vector<std::string>& failures) {
  MultiFigures figures;
  std::size_t bare = 0, serve = 0;
  if (!Find(programs, HostKind::kBare, bare) || !Find(programs, HostKind::kServe, serve)) {
    return figures;
  }
  const std::string unpacedFile = files.MakeFile("multi.bin", options.size, 3);
  const std::string pacedFile = files.MakeFile("multi-paced.bin", options.pacedSize, 4);

  // Every series of a block size in turn, the lone hosts first, so that a change in the
  // machine's load falls on the neighbours compared.
  auto trial = [&](MultiMode mode, std::uint16_t block, std::size_t host, int ports) {
    const bool paced = mode == MultiMode::kPaced;
    MultiPlan plan{files.NewWorkDir(),
                   paced ? pacedFile : unpacedFile,
                   paced ? options.pacedSize : options.size,
                   block,
                   ports,
                   paced ? options.paced : TargetLine{}};
    MultiResult result = RunMultiTrial(programs, programs.hosts[host], plan);
    if (!result.ok) {
      std::fprintf(stderr, "vorn-bench: failed: %s\n", result.error.c_str());
      failures.push_back(result.error);
    }
    // Failed results are kept too, so a series has one entry per repetition; readers must check
    // ok.
    figures.trials[{mode, block, host, ports}].push_back(std::move(result));
  };
  for (int rep = 0; rep < options.repetitions; ++rep) {
    for (MultiMode mode : {MultiMode::kUnpaced, MultiMode::kPaced}) {
      for (std::uint16_t block : options.blocks) {
        std::fprintf(stderr, "vorn-bench: many ports, %s, blocks of %u, round %d of %d\n",
                     mode == MultiMode::kPaced ? "paced" : "unpaced", block, rep + 1,
                     options.repetitions);
        trial(mode, block, bare, 1);
        trial(mode, block, serve, 1);
        for (int ports : options.ports) {
          // One port was run just above. With ports 1, 4, 16 and 32, a block takes 8 unpaced
          // trials but 5 paced ones.
          if (ports == 1) continue;
          // What the machine gives so many ports unpaced, each served by a process of its own.
          if (mode == MultiMode::kUnpaced) trial(mode, block, bare, ports);
          trial(mode, block, serve, ports);
        }
      }
    }
  }
  return figures;
}

}  // namespace vorn::bench
