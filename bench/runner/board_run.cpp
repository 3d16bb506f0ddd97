// The emulated board as the target, each host serving it.
#include "runner/board_run.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "qemu_board.h"

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ReadText;

// Times the download of an image into a board emulated by QEMU, for each repetition, block size
// and host, and prints the medians as a Markdown table. RunBoard calls Trial for each combination
// in a new working directory and files the successes under block size and host index; a failure
// goes to the caller's list as text and leaves no entry. PrintBoardReport reads that map by index,
// so it needs the hosts in the order RunBoard had them, with the one to measure against first.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One download of the image to the board; a failure says what each side did.
Result<BoardTrial> Trial(const Host& host, const std::string& workDir, std::uint16_t block) {
  std::string error;
  boardtest::QemuBoard board;
  if (!board.Start(workDir, "qemu", block, error)) return Error(Failure::kSystem, error);
  // The link has to be there before the host starts, because HostCommand names workDir/COM1 as the
  // device.
  board.LinkAs(workDir + "/COM1");
  ChildProcess server;
  if (!server.Start(HostCommand(host, workDir, VORN_BENCH_BOARD_IMAGE), error)) {
    return Error(Failure::kSystem, error);
  }
  // The board ends the download, so it is waited for first and gets the long limit; the host then
  // has a few seconds to end by itself. A negative status is taken to mean still running.
  const int boardStatus = board.Wait(120s);
  int hostStatus = server.Wait(5s);
  if (hostStatus < 0 && host.kind == HostKind::kApp) {
    kill(server.Pid(), SIGUSR1);  // the Download dialog stayed open: Cancel
    hostStatus = server.Wait(10s);
  }
  if (hostStatus < 0) hostStatus = server.Kill();
  unsigned bytes = 0, ms = 0, requests = 0, retries = 0;
  const std::string line = board.LoaderLine();
  // All four numbers must be read, so a missing line, or one cut off early, counts as a failure
  // and not as a download with zeros.
  const bool parsed =
      std::sscanf(line.c_str(), "vorn board loader: %u bytes in %u ms, %u requests, %u retries",
                  &bytes, &ms, &requests, &retries) == 4;
  if (!parsed || boardStatus != 0 || hostStatus != 0 || board.ImageLine().empty()) {
    return Error(Failure::kRead, host.name + " to the board, blocks of " + std::to_string(block) +
                                     ": board exit " + std::to_string(boardStatus) +
                                     ", host exit " + std::to_string(hostStatus) + "; " +
                                     board.Output() + ReadText(workDir + "/host.err"));
  }
  BoardTrial trial;
  trial.bytes = bytes;
  trial.ms = ms;
  trial.requests = requests;
  trial.retries = retries;
  return trial;
}

}  // namespace

BoardFigures RunBoard(const Programs& programs, BenchFiles& files, const BoardOptions& options,
                      std::vector<std::string>& failures) {
  BoardFigures figures;
  std::error_code ec;
  figures.imageSize =
      static_cast<std::uint32_t>(std::filesystem::file_size(VORN_BENCH_BOARD_IMAGE, ec));
  for (int rep = 0; rep < options.repetitions; ++rep) {
    for (std::uint16_t block : options.blocks) {
      std::fprintf(stderr, "vorn-bench: the board, round %d of %d, blocks of %u\n", rep + 1,
                   options.repetitions, block);
      auto& byHost = figures.trials[block];
      // Repeated each round, but it changes nothing after the first. A host whose trials all fail
      // keeps an empty vector at its index, so the hosts after it do not shift.
      byHost.resize(programs.hosts.size());
      // The hosts take turns, so that a slow spell of the machine falls on all of them.
      for (std::size_t h = 0; h < programs.hosts.size(); ++h) {
        Result<BoardTrial> trial = Trial(programs.hosts[h], files.NewWorkDir(), block);
        if (!trial) {
          const std::string& error = trial.Why().Text();
          std::fprintf(stderr, "vorn-bench: failed: %s\n", error.c_str());
          failures.push_back(error);
          continue;
        }
        byHost[h].push_back(trial.Value());
      }
    }
  }
  return figures;
}

void PrintBoardReport(const BoardFigures& figures, const std::vector<Host>& hosts,
                      const BoardOptions& options, std::FILE* out) {
  std::fprintf(out, "### The emulated board (QEMU lm3s6965evb, medians of %d runs)\n\n",
               options.repetitions);
  std::fprintf(out,
               "The board's loader fetches its image (%u bytes, the 24-byte header included)"
               " over the\nemulated PL011 UART and times it with its own 1 ms tick, from the"
               " probe's answer to the end\nrequest. The emulated UART is not paced by a baud"
               " rate: QEMU hands the board bytes as fast\nas its main loop moves them, so the"
               " figures compare the hosts, not a line.\n\n",
               figures.imageSize);
  std::fprintf(
      out, "| block | host | time (ms) | bytes/s | x bare | requests (probes too) | retries |\n");
  std::fprintf(out, "|---|---|---|---|---|---|---|\n");
  for (const auto& [block, byHost] : figures.trials) {
    // Stays 0 when the first host has no successful trial, and the ratio column then shows a dash
    // for this block size.
    double bare = 0;
    for (std::size_t h = 0; h < byHost.size() && h < hosts.size(); ++h) {
      std::vector<double> ms, rate;
      std::uint32_t requests = 0, retries = 0;
      for (const BoardTrial& t : byHost[h]) {
        ms.push_back(t.ms);
        // The time comes from a 1 ms tick and can be 0, which gives a rate of 0 in place of a
        // division. 65536 bytes in 2000 ms give 65536 / 2 = 32768 bytes/s.
        rate.push_back(t.ms > 0 ? t.bytes / (t.ms / 1000) : 0);
        // The requests shown are those of the last successful run, while the retries add up over
        // all of them.
        requests = t.requests;
        retries += t.retries;
      }
      if (ms.empty()) continue;
      const double r = Median(rate);
      if (h == 0) bare = r;
      char ratio[16] = "-";
      if (bare > 0) std::snprintf(ratio, sizeof ratio, "%.2f", r / bare);
      std::fprintf(out, "| %u | %s | %.0f | %.0f | %s | %u | %u |\n", block, hosts[h].name.c_str(),
                   Median(ms), r, ratio, requests, retries);
    }
  }
  std::fprintf(out, "\n");
}

}  // namespace vorn::bench
