// One run of the whole benchmark: every host against vorn-target, alternating.
#include "runner/bench_run.h"

#include <cstdio>

#include "runner/bench_files.h"

namespace vorn::bench {

namespace {

// A block that does not divide the file, so that the last reply carries filler too.
constexpr std::uint16_t kCheckBlock = 1021;

void Say(const std::string& text) {
  std::fprintf(stderr, "vorn-bench: %s\n", text.c_str());
}

// Runs single trials for the one-port part and handles failure in one place: the error is
// announced and added to the run's failures, and the result is still returned for the caller to
// store. Hosts are given by their index in run_.hosts.
class Runner {
 public:
  Runner(const Programs& programs, BenchFiles& files, BenchRun& run)
      : programs_(programs), files_(files), run_(run) {}

  TrialResult Download(std::size_t host, const std::string& file, std::uint32_t size,
                       std::uint16_t block, bool check = false) {
    TrialPlan plan{files_.NewWorkDir(), file, size, block, check, TargetLine{}};
    TrialResult result = RunDownloadTrial(programs_, run_.hosts[host], plan);
    if (!result.ok) {
      Say("failed: " + result.error);
      run_.failures.push_back(result.error);
    }
    return result;
  }

  IdleResult Idle(std::size_t host, const std::string& file) {
    IdlePlan plan{files_.NewWorkDir(), file, run_.options.silent, run_.options.hungUp};
    IdleResult result = RunIdleTrial(run_.hosts[host], plan);
    if (!result.ok) {
      Say("failed: " + result.error);
      run_.failures.push_back(result.error);
    }
    return result;
  }

 private:
  const Programs& programs_;
  BenchFiles& files_;
  BenchRun& run_;
};

void RunOnePort(const Programs& programs, BenchFiles& files, BenchRun& run) {
  const BenchOptions& options = run.options;
  // Sized up front because the loops below index it by host. It is cleared again if the check
  // fails, so no half-filled figures remain.
  run.figures.resize(run.hosts.size());
  const std::string file = files.MakeFile("file.bin", options.size, 1);
  Runner runner(programs, files, run);
  const std::size_t hosts = run.hosts.size();

  // Each host must pass this check before anything is timed. With a file of 1 MiB, for example,
  // 1027 blocks of 1021 cover 1048567 bytes, so the last block holds 9 file bytes and 1012 of
  // filler.
  for (std::size_t h = 0; h < hosts; ++h) {
    Say("checking every byte " + run.hosts[h].name + " serves");
    runner.Download(h, file, options.size, kCheckBlock, true);
  }
  // This looks at the failures of the whole run, not just of the check, so it relies on this part
  // running before the others that add to the same list.
  if (!run.failures.empty()) {
    run.figures.clear();
    return;
  }

  for (int rep = 0; rep < options.repetitions; ++rep) {
    for (std::uint16_t block : options.blocks) {
      Say("round " + std::to_string(rep + 1) + " of " + std::to_string(options.repetitions) +
          ", blocks of " + std::to_string(block));
      // Hosts alternate within each block size, so a slow drift of the machine falls on all of
      // them alike instead of on the last one.
      for (std::size_t h = 0; h < hosts; ++h) {
        run.figures[h].downloads[block].push_back(runner.Download(h, file, options.size, block));
      }
    }
    for (std::size_t h = 0; h < hosts; ++h) {
      // A size of 0 is passed with the same file, once per host and round, whatever the block
      // sizes are.
      run.figures[h].empty.push_back(runner.Download(h, file, 0, 4096));
    }
  }

  Say("peak memory with a file of " + std::to_string(options.bigSize >> 20) + " MiB");
  const std::string big = files.MakeFile("big.bin", options.bigSize, 2);
  for (std::size_t h = 0; h < hosts; ++h) {
    // 65535 is the largest block a 16-bit length can hold, so the big file takes the fewest
    // exchanges.
    run.figures[h].big = runner.Download(h, big, options.bigSize, 65535);
  }

  for (std::size_t h = 0; h < hosts; ++h) {
    Say("idle: " + run.hosts[h].name);
    run.figures[h].idle = runner.Idle(h, file);
  }
}

}  // namespace

// Options and hosts are copied in first, so even a run that gets no folder returns them with its
// failure. The parts run one after another and add to one list of failures. The folder belongs to
// the local BenchFiles and goes when this returns, unless kept, so paths into it are of no use to
// the caller.
BenchRun RunBenchmark(const Programs& programs, const BenchOptions& options) {
  BenchRun run;
  run.options = options;
  run.hosts = programs.hosts;
  BenchFiles files;
  if (Status made = files.Create(options.tempRoot); !made) {
    run.failures.push_back(made.Why().Text());
    return run;
  }
  if (options.keep) files.Keep();
  Say("working in " + files.Root());
  // This part goes first because it gives up if the list already holds a failure.
  if (options.onePort) RunOnePort(programs, files, run);
  if (options.multi) run.multi = RunMultiPort(programs, files, options.multiOptions, run.failures);
  if (options.adapter) {
    run.adapter = RunAdapter(programs, files, options.adapterOptions, run.failures);
  }
  if (options.board) run.board = RunBoard(programs, files, options.boardOptions, run.failures);
  return run;
}

}  // namespace vorn::bench
