// The many-ports tables and their goals, in Markdown.
#include "runner/multi_report.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "runner/adapter_run.h"
#include "runner/multi_summary.h"
#include "runner/report_text.h"

namespace vorn::bench {

namespace {

// Prints the many-ports results as Markdown: a table of the paced runs, one of the unpaced runs
// and a list of goals with whether each was met. PrintMultiReport builds a MultiReport over the
// run and calls Print, which writes nothing when there are no trials. The measured figures come
// from SummariseMulti by way of Of, keyed by mode, block size, host index and port count. The
// report holds references into the run, so the run has to outlive it.
constexpr double kMiB = 1 << 20;
constexpr double kPortTimeShare = 1.05;   // every port's time, against a lone port's
constexpr double kPacedCpuPercent = 50;   // the host at the most ports, paced
constexpr double kThroughputShare = 0.8;  // all ports' throughput, against ports x a lone port's
constexpr double kMiBPerPort = 2;         // memory beside the one image

std::string Runs(int repetitions) {
  return repetitions == 1 ? "one run" : "medians of " + std::to_string(repetitions) + " runs";
}

// Whole mebibytes are shown as MiB, anything else in KiB rounded down: 16777216 gives 16 MiB and
// 1572864 gives 1536 KiB.
std::string Size(std::uint32_t bytes) {
  return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                 : std::to_string(bytes >> 10) + " KiB";
}

std::string Ports(int ports) {
  return std::to_string(ports) + (ports == 1 ? " port" : " ports");
}

// Gives the position of the first host of that kind, or hosts.size() when there is none, a value
// that must not be used to index hosts. BuiltPrograms lists both kinds looked up here.
std::size_t IndexOf(const BenchRun& run, HostKind kind) {
  for (std::size_t h = 0; h < run.hosts.size(); ++h) {
    if (run.hosts[h].kind == kind) return h;
  }
  return run.hosts.size();
}

class MultiReport {
 public:
  MultiReport(const BenchRun& run, std::FILE* out)
      : run_(run), o_(run.options.multiOptions), md_(out) {
    bare_ = IndexOf(run, HostKind::kBare);
    serve_ = IndexOf(run, HostKind::kServe);
    // The list of port counts must hold at least one entry, since the result is dereferenced here,
    // before Print checks for trials.
    maxPorts_ = *std::max_element(o_.ports.begin(), o_.ports.end());
  }

  void Print() {
    if (run_.multi.trials.empty()) return;
    Paced();
    Unpaced();
    Goals();
  }

 private:
  // Paced and unpaced runs have file sizes of their own, so the size is picked by mode. A summary
  // with trials at 0 is what the tables and goals report as failed.
  MultiSummary Of(MultiMode mode, std::uint16_t block, std::size_t host, int ports) const {
    const std::uint32_t size = mode == MultiMode::kPaced ? o_.pacedSize : o_.size;
    return SummariseMulti(run_.multi, {mode, block, host, ports}, size);
  }
  MultiSummary Lone(MultiMode mode, std::uint16_t block) const {
    return Of(mode, block, serve_, 1);
  }
  // The rows of a block size: the bare responder on one port, then vorn-serve on each number,
  // unpaced after as many bare responders.
  std::vector<std::pair<std::size_t, int>> Rows(MultiMode mode) const {
    // One port is put in up front, even if the options leave it out, and skipped in the loop so
    // that it does not appear twice. With ports 1, 4 and 8 the paced rows are bare 1, serve 1,
    // serve 4, serve 8; the unpaced rows also have bare 4 and bare 8, each just before its serve
    // row.
    std::vector<std::pair<std::size_t, int>> rows = {{bare_, 1}, {serve_, 1}};
    for (int ports : o_.ports) {
      if (ports == 1) continue;
      if (mode == MultiMode::kUnpaced) rows.emplace_back(bare_, ports);
      rows.emplace_back(serve_, ports);
    }
    return rows;
  }
  std::string Row(std::uint16_t block, std::size_t host, int ports) const {
    return "| " + std::to_string(block) + " | " + run_.hosts[host].name + " | " +
           std::to_string(ports) + " |";
  }

  // A port's time by the line alone: every exchange's wire time and the request's latency.
  double ModelSeconds(std::uint16_t block) const {
    // A partial last block costs a whole exchange: 10000 bytes in blocks of 4096 take ceil(2.44) =
    // 3.
    const double blocks = std::ceil(static_cast<double>(o_.pacedSize) / block);
    return blocks * (AdapterWireSeconds(o_.paced.pace, block) + o_.paced.requestLatencyMs / 1e3);
  }

  void Paced() {
    md_.Line("### Many ports, paced at " + std::to_string(o_.paced.pace) + " bit/s with " +
             Format("%g", o_.paced.requestLatencyMs) + " ms request latency (" +
             Size(o_.pacedSize) + " file, " + Runs(o_.repetitions) + ")");
    md_.Line("");
    md_.Line(
        "| block | host | ports | model s | port s, median | slowest port s | slowest / lone "
        "| host CPU, % of a core |");
    md_.Line("|---:|---|---:|---:|---:|---:|---:|---:|");
    for (std::uint16_t block : o_.blocks) {
      // One yardstick for the whole block size: the bare responder's row is also divided by
      // vorn-serve's lone time.
      const MultiSummary lone = Lone(MultiMode::kPaced, block);
      for (auto [host, ports] : Rows(MultiMode::kPaced)) {
        const MultiSummary s = Of(MultiMode::kPaced, block, host, ports);
        // The row still needs its eight cells to fit the header: three from Row, the word failed
        // and four empty ones.
        if (s.trials == 0) {
          md_.Line(Row(block, host, ports) + " failed | | | | |");
          continue;
        }
        md_.Line(Row(block, host, ports) + " " + Format("%.2f", ModelSeconds(block)) + " | " +
                 Format("%.2f", s.portSeconds) + " | " + Format("%.2f", s.worstSeconds) + " | " +
                 Ratio(s.worstSeconds, lone.portSeconds) + " | " + Format("%.1f", s.cpuPercent) +
                 " |");
      }
    }
    md_.Line("");
    md_.Line(
        "Each port: a vorn-target of its own on a pty, paced both ways as the line would be "
        "(8N1), each request held the latency before the host sees it. model: the port's time "
        "with a host that takes no time. Port time: from its first block request to its last "
        "reply, as vorn-target sees it; lone: vorn-serve on one port. Host CPU: user + system "
        "over the span from the first port's first request to the last port's last reply.");
    md_.Line("");
  }

  void Unpaced() {
    md_.Line("### Many ports, unpaced (" + Size(o_.size) + " file, " + Runs(o_.repetitions) + ")");
    md_.Line("");
    md_.Line(
        "| block | host | ports | MB/s, all ports | / (ports x lone) | x bare | MB/s per port | "
        "CPU ms/MiB | x bare | peak RSS MiB | file + 2 MiB x ports | cores used | cores idle |");
    md_.Line("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    for (std::uint16_t block : o_.blocks) {
      for (auto [host, ports] : Rows(MultiMode::kUnpaced)) {
        const MultiSummary s = Of(MultiMode::kUnpaced, block, host, ports);
        if (s.trials == 0) {
          md_.Line(Row(block, host, ports) + " failed | | | | | | | | | |");
          continue;
        }
        // Unlike in Paced, this is the row's own host on one port, so the bare responders are
        // scaled against themselves and a one-port row compares with itself.
        const MultiSummary lone = Of(MultiMode::kUnpaced, block, host, 1);
        const MultiSummary bare = Of(MultiMode::kUnpaced, block, bare_, ports);
        md_.Line(Row(block, host, ports) + " " + Format("%.2f", s.throughput / 1e6) + " | " +
                 Ratio(s.throughput, ports * lone.throughput) + " | " +
                 Ratio(s.throughput, bare.throughput) + " | " +
                 Format("%.2f", s.portThroughput / 1e6) + " | " +
                 Format("%.2f", s.cpuPerMiB * 1e3) + " | " + Ratio(s.cpuPerMiB, bare.cpuPerMiB) +
                 " | " + Format("%.1f", s.maxRssMiB) + " | " +
                 Format("%.0f", o_.size / kMiB + kMiBPerPort * ports) + " | " +
                 Format("%.1f", s.trialCores) + " | " +
                 (s.idleCores >= 0 ? Format("%.1f", s.idleCores) : std::string("-")) + " |");
      }
    }
    md_.Line("");
    md_.Line(
        "The bare responder serves one port, so on N ports it runs N times, a process for each: "
        "what the machine gives so many ports going on their own. MB/s, all ports: every "
        "port's file bytes over the span from the first port's first request to the last "
        "port's last reply. / (ports x lone): against the same host on one port, times the "
        "ports. x bare: against the bare responders on as many ports. MB/s per port: the "
        "median port's own. CPU: the host's user + system time (all its processes) over the "
        "bytes of all ports, start-up included. Peak RSS: the largest process's, the highest "
        "of the runs. Cores used: the host's and the targets' CPU time over that span; cores "
        "idle: what the machine had left while the host ran (/proc/stat), out of " +
        std::to_string(std::thread::hardware_concurrency()) + ".");
    md_.Line("");
  }

  void Goals() {
    md_.Line("### Goals: many ports");
    md_.Line("");
    md_.Line("| goal | measured | met |");
    md_.Line("|---|---|---|");
    for (std::uint16_t block : o_.blocks) PacedGoals(block);
    // hardware_concurrency may return 0 when the count is unknown. Taken as 1 and halved, that
    // gives 0, and ThroughputGoals then writes no rows; with 16 cores it judges up to 8 ports.
    const unsigned halfTheCores = std::max(1u, std::thread::hardware_concurrency()) / 2;
    for (std::uint16_t block : o_.blocks) ThroughputGoals(block, halfTheCores);
    MemoryGoals();
    md_.Line("");
  }

  void PacedGoals(std::uint16_t block) {
    const MultiSummary lone = Lone(MultiMode::kPaced, block);
    const std::string blocks = std::to_string(block) + "-byte blocks";
    for (int ports : o_.ports) {
      if (ports == 1) continue;
      const MultiSummary s = Of(MultiMode::kPaced, block, serve_, ports);
      // A missing measurement leaves the ratio at 0, which is under the limit, so the verdict has
      // to test both trial counts as well. With a lone port at 10 s, a slowest port of 10.4 s
      // gives 1.040 and passes, and 10.6 s gives 1.060 and does not.
      const double ratio = s.trials && lone.trials ? s.worstSeconds / lone.portSeconds : 0;
      md_.GoalRow(
          "paced, " + Ports(ports) + ", " + blocks + ": every port's time <= 1.05 x a lone port's",
          s.trials ? "slowest " + Format("%.3f", ratio) + " x" : "failed",
          s.trials && lone.trials && ratio <= kPortTimeShare);
    }
    // Judged at the highest port count only, and written even when that count is one, which the
    // loop above skips.
    const MultiSummary most = Of(MultiMode::kPaced, block, serve_, maxPorts_);
    md_.GoalRow("paced, " + Ports(maxPorts_) + ", " + blocks + ": vorn-serve's CPU < half a core",
                most.trials ? Format("%.1f %% of a core", most.cpuPercent) : "failed",
                most.trials && most.cpuPercent < kPacedCpuPercent);
  }

  void ThroughputGoals(std::uint16_t block, unsigned halfTheCores) {
    const MultiSummary lone = Lone(MultiMode::kUnpaced, block);
    const MultiSummary bareLone = Of(MultiMode::kUnpaced, block, bare_, 1);
    for (int ports : o_.ports) {
      // Port counts above half the cores get no row at all, neither met nor failed.
      if (ports == 1 || static_cast<unsigned>(ports) > halfTheCores) continue;
      const MultiSummary s = Of(MultiMode::kUnpaced, block, serve_, ports);
      const MultiSummary bare = Of(MultiMode::kUnpaced, block, bare_, ports);
      // Four ports at 200 MB/s together, against 60 MB/s for one, give 200 / 240 = 0.83, which
      // meets the goal of 0.8.
      const double ratio = s.trials && lone.trials ? s.throughput / (ports * lone.throughput) : 0;
      std::string measured = Format("%.2f", ratio) + " (" + Format("%.2f", s.throughput / 1e6) +
                             " MB/s; lone " + Format("%.2f", lone.throughput / 1e6) + ")";
      // How the bare responders scale is shown for comparison and has no part in the verdict.
      if (bare.trials && bareLone.trials) {
        measured += "; " + std::to_string(ports) + " bare responders: " +
                    Format("%.2f", bare.throughput / (ports * bareLone.throughput));
      }
      md_.GoalRow("unpaced, " + Ports(ports) + ", " + std::to_string(block) +
                      "-byte blocks: all ports' throughput >= 0.8 x ports x a lone port's",
                  measured, s.trials && lone.trials && ratio >= kThroughputShare);
    }
  }

  // The highest peak of vorn-serve on so many ports, over the block sizes; 0 when one failed.
  double PeakRss(int ports) const {
    double rss = 0;
    for (std::uint16_t block : o_.blocks) {
      const MultiSummary s = Of(MultiMode::kUnpaced, block, serve_, ports);
      // One failed block size voids the figure, as the highest of the rest might be too low.
      // MemoryGoals treats 0 as no measurement and the goal as not met.
      if (s.trials == 0) return 0;
      rss = std::max(rss, s.maxRssMiB);
    }
    return rss;
  }

  void MemoryGoals() {
    const double lone = PeakRss(1);
    for (int ports : o_.ports) {
      const double rss = PeakRss(ports);
      // A 16 MiB file on 8 ports may take 16 + 2 x 8 = 32 MiB.
      const double limit = o_.size / kMiB + kMiBPerPort * ports;
      std::string measured = Format("%.1f MiB", rss) + " (limit " + Format("%.0f", limit) + ")";
      // The lone figure already holds the first port, hence the division by ports - 1: 20 MiB on
      // one port and 27 MiB on eight give 7 / 7 = 1 MiB for each further port. Without a lone
      // figure this part is left out, but the limit is still judged.
      if (ports > 1 && lone > 0 && rss > 0) {
        measured += ", " + Format("%.2f", (rss - lone) / (ports - 1)) + " MiB per port past one";
      }
      md_.GoalRow("unpaced, " + Ports(ports) + ": peak memory <= file + 2 MiB x ports", measured,
                  rss > 0 && rss <= limit);
    }
  }

  const BenchRun& run_;
  const MultiOptions& o_;
  MarkdownOut md_;
  // These two are positions in run_.hosts and also the host part of the key that Of passes on.
  std::size_t bare_ = 0;
  std::size_t serve_ = 0;
  int maxPorts_ = 1;
};

}  // namespace

void PrintMultiReport(const BenchRun& run, std::FILE* out) {
  MultiReport(run, out).Print();
}

}  // namespace vorn::bench
