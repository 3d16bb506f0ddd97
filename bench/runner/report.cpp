// The tables of a run, in Markdown, and the goals with whether each is met.
#include "runner/report.h"

#include <string>

#include "runner/adapter_report.h"
#include "runner/line_capacity.h"
#include "runner/multi_report.h"
#include "runner/report_text.h"
#include "runner/summary.h"

namespace vorn::bench {

namespace {

// Writes a finished run to a stream as Markdown: the one-port tables and goals, then the
// many-port, adapter and board parts if chosen, and last the failed trials. PrintReport builds a
// Report for a single call, and Print decides which sections appear. The one-port sections take
// their download medians from Of and write through Line, while goal rows go through GoalRow to
// MarkdownOut. Wherever a figure is set against bare, host 0 is the baseline, so the bare
// responder has to come first in the run's hosts.
constexpr double kMiB = 1 << 20;
constexpr std::uint16_t kCapacityBlocks[] = {128, 4096};

// Keeps a reference to the run and a plain pointer to the stream, so both must outlive it; it does
// not close the stream.
class Report {
 public:
  Report(const BenchRun& run, std::FILE* out) : run_(run), out_(out) {}

  void Print() {
    // Without figures the part was not run, or the check of the bytes served failed.
    if (!run_.figures.empty() && !run_.figures[0].downloads.empty()) {
      Downloads();
      StartUp();
      Idle();
      Memory();
      LineCapacity();
      Goals();
    }
    // The optional parts sit outside the check above, so they are printed even when the one-port
    // part has no figures.
    if (run_.options.multi) PrintMultiReport(run_, out_);
    if (run_.options.adapter) PrintAdapterReport(run_, out_);
    if (run_.options.board) {
      PrintBoardReport(run_.board, run_.hosts, run_.options.boardOptions, out_);
    }
    Failures();
  }

 private:
  // One index serves for both run_.figures and run_.hosts, so the two must be in the same order.
  // The summary is worked out anew on each call, which is why loops keep the result in a local.
  DownloadSummary Of(std::size_t host, std::uint16_t block) const {
    return Summarise(run_.figures[host], block, run_.options.size);
  }

  void Line(const std::string& text) { std::fprintf(out_, "%s\n", text.c_str()); }

  void Downloads() {
    // The shift gives whole MiB: 16 << 20 bytes prints as 16, and a fraction would be dropped.
    Line("### Throughput, turnaround and CPU (" + std::to_string(run_.options.size >> 20) +
         " MiB file, medians of " + std::to_string(run_.options.repetitions) + " runs)");
    Line("");
    Line(
        "| block | host | MB/s | x bare | p50 us | x bare | p99 us | x bare | max us | "
        "CPU ms/MiB | x bare |");
    Line("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    for (std::uint16_t block : run_.options.blocks) {
      // Taken once per block size; host 0's own row is then compared with itself.
      const DownloadSummary bare = Of(0, block);
      for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
        const DownloadSummary s = Of(h, block);
        // Summaries hold bytes per second and seconds per MiB, so 25,000,000 prints as 25.00 MB/s
        // and 0.002 as 2.00 ms/MiB.
        Line("| " + std::to_string(block) + " | " + run_.hosts[h].name + " | " +
             Format("%.2f", s.throughput / 1e6) + " | " + Ratio(s.throughput, bare.throughput) +
             " | " + Micro(s.p50) + " | " + Ratio(s.p50, bare.p50) + " | " + Micro(s.p99) + " | " +
             Ratio(s.p99, bare.p99) + " | " + Micro(s.max) + " | " +
             Format("%.2f", s.cpuPerMiB * 1e3) + " | " + Ratio(s.cpuPerMiB, bare.cpuPerMiB) + " |");
      }
    }
    Line("");
    Line(
        "MB/s: 10^6 file bytes per second. Turnaround: from the request's last byte written to "
        "the reply's last byte read, as vorn-target sees it. max: the worst of all runs. CPU: "
        "the host's user + system time from its resource usage, less the start-up cost below.");
    Line("");
    Cancellations();
  }

  // Adds up the downloads of all block sizes for a host, failed ones included, and prints a
  // sentence only for hosts with at least one cancelled. It follows the throughput table because
  // it qualifies those same downloads.
  void Cancellations() {
    for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
      int cancelled = 0, total = 0;
      for (const auto& [block, trials] : run_.figures[h].downloads) {
        for (const TrialResult& t : trials) {
          ++total;
          cancelled += t.cancelled ? 1 : 0;
        }
      }
      if (cancelled == 0) continue;
      Line(run_.hosts[h].name + ": in " + std::to_string(cancelled) + " of " +
           std::to_string(total) +
           " downloads the Download dialog stayed open after the target had gone (the byte "
           "after the end was lost in the hang-up) and was closed with Cancel.");
      Line("");
    }
  }

  void StartUp() {
    Line("### Start-up and shut-down (a download of no bytes, same file loaded)");
    Line("");
    Line("| host | CPU ms | peak RSS MiB |");
    Line("|---|---:|---:|");
    for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
      // Seconds become milliseconds and KiB become MiB, to match the column heads.
      Line("| " + run_.hosts[h].name + " | " + Format("%.1f", StartUpCpu(run_.figures[h]) * 1e3) +
           " | " + Format("%.1f", StartUpRssKiB(run_.figures[h]) / 1024) + " |");
    }
    Line("");
  }

  void Idle() {
    const auto silent = std::to_string(run_.options.silent.count() / 1000);
    const auto hungUp = std::to_string(run_.options.hungUp.count() / 1000);
    Line("### Idle CPU (% of one core)");
    Line("");
    Line("| host | silent line, " + silent + " s | after hang-up, " + hungUp +
         " s | ended by itself after hang-up |");
    Line("|---|---:|---:|---|");
    for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
      const IdleResult& idle = run_.figures[h].idle;
      // A failed trial still gets a row, with its last cell blank, so that the host does not
      // silently vanish from the table.
      if (!idle.ok) {
        Line("| " + run_.hosts[h].name + " | failed | failed | |");
        continue;
      }
      Line("| " + run_.hosts[h].name + " | " + Format("%.3f", idle.silentPercent) + " | " +
           Format("%.3f", idle.hungUpPercent) + " | " + (idle.exitedOnHangUp ? "yes" : "no") +
           " |");
    }
    Line("");
  }

  void Memory() {
    Line("### Peak resident memory serving a large file (blocks of 65535)");
    Line("");
    Line("| host | file MiB | peak RSS MiB | RSS - file MiB |");
    Line("|---|---:|---:|---:|");
    const double file = run_.options.bigSize / kMiB;
    for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
      const TrialResult& big = run_.figures[h].big;
      const double rss = static_cast<double>(big.maxRssKiB) / 1024;
      // The conditional fills two cells at once, and its failed branch carries its own separator
      // to keep the row at four columns. With a 64 MiB file and a peak of 80 MiB the last cell
      // reads 16.0.
      Line("| " + run_.hosts[h].name + " | " + Format("%.0f", file) + " | " +
           (big.ok ? Format("%.1f", rss) + " | " + Format("%.1f", rss - file) : "failed | -") +
           " |");
    }
    Line("");
  }

  void LineCapacity() {
    const std::vector<std::uint32_t> speeds = OfferedSpeeds();
    // With no speeds the whole section is dropped, heading included.
    if (speeds.empty()) return;
    const double bits = BitsPerByte(DefaultPortSettings());
    Line("### Share of a real line's capacity, from the median p50 turnaround");
    Line("");
    Line("Wire time of the 9-byte request and the block + 3-byte reply at " + Format("%.0f", bits) +
         " bits per byte (8N1), against wire time plus turnaround.");
    Line("");
    std::string head = "| speed |", rule = "|---:|";
    // Head and rule grow together, one column for each pair of block size and host. The row loops
    // below must keep the same nesting, blocks outside and hosts inside, or figures would land
    // under the wrong heading.
    for (std::uint16_t block : kCapacityBlocks) {
      for (const Host& host : run_.hosts) {
        head += " " + std::to_string(block) + ": " + host.name + " |";
        rule += "---:|";
      }
    }
    Line(head);
    Line(rule);
    for (std::uint32_t speed : speeds) {
      std::string row = "| " + std::to_string(speed) + " |";
      for (std::uint16_t block : kCapacityBlocks) {
        // At 115200 bit/s, 10 bits per byte and 128-byte blocks, 9 + 131 bytes take about 12.15 ms
        // on the wire. A p50 turnaround of 0.2 ms then leaves a share of 12.15 / 12.35, about 98.4
        // %.
        const double wire = ExchangeWireSeconds(speed, bits, block);
        for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
          row += " " + Format("%.2f %%", 100 * LineShare(wire, Of(h, block).p50)) + " |";
        }
      }
      Line(row);
    }
    Line("");
  }

  void GoalRow(const std::string& goal, const std::string& measured, bool met) {
    MarkdownOut(out_).GoalRow(goal, measured, met);
  }

  // CPU per MiB near the bare responder's without giving up throughput.
  void CpuGoals(std::size_t h) {
    for (std::uint16_t block : {std::uint16_t{128}, std::uint16_t{1024}, std::uint16_t{4096}}) {
      const DownloadSummary bare = Of(0, block), host = Of(h, block);
      // Block sizes without trials on either side get no row; this also keeps the ratios below
      // from dividing by an empty summary.
      if (bare.trials == 0 || host.trials == 0) continue;
      const double cpu = host.cpuPerMiB / bare.cpuPerMiB;
      const double throughput = host.throughput / bare.throughput;
      GoalRow(run_.hosts[h].name + ": CPU per MiB at " + std::to_string(block) +
                  "-byte blocks <= 1.5 x bare, throughput >= 0.95 x bare",
              "CPU " + Format("%.2f", cpu) + " x (" + Format("%.1f", host.cpuPerMiB * 1e3) +
                  " ms/MiB, bare " + Format("%.1f", bare.cpuPerMiB * 1e3) + "), throughput " +
                  Format("%.2f", throughput) + " x",
              cpu <= 1.5 && throughput >= 0.95);
    }
  }

  // This goal is only for hosts of kind kApp, and only when both sides have trials at 65535-byte
  // blocks; otherwise no row is written.
  void AppTurnaroundGoal(std::size_t h) {
    const DownloadSummary bare = Of(0, 65535), host = Of(h, 65535);
    if (run_.hosts[h].kind != HostKind::kApp || bare.trials == 0 || host.trials == 0) return;
    const double ratio = host.p99 / bare.p99;
    GoalRow(
        run_.hosts[h].name + ": p99 turnaround at 65535-byte blocks <= 1.1 x bare",
        Format("%.3f", ratio) + " x (" + Micro(host.p99) + " us, bare " + Micro(bare.p99) + " us)",
        ratio <= 1.1);
  }

  void Goals() {
    Line("### Goals: one port");
    Line("");
    Line("| goal | measured | met |");
    Line("|---|---|---|");
    // Starts at 1 because host 0 is the yardstick and has no goals of its own.
    for (std::size_t h = 1; h < run_.hosts.size(); ++h) {
      const std::string& name = run_.hosts[h].name;
      // The pairs hold int and double, hence the cast to the 16-bit block size that Of takes. If
      // bare reaches 10 MB/s, a host needs 9 at 4096-byte blocks and 8 at 128.
      for (auto [block, share] : {std::pair{4096, 0.9}, std::pair{128, 0.8}}) {
        const auto b = static_cast<std::uint16_t>(block);
        if (Of(0, b).trials == 0) continue;  // not among the block sizes of this run
        const double ratio = Of(h, b).throughput / Of(0, b).throughput;
        GoalRow(name + ": throughput at " + std::to_string(block) +
                    "-byte blocks >= " + Format("%.1f", share) + " x bare",
                Format("%.2f", ratio), ratio >= share);
      }
      // This limit is absolute, with p99 held in seconds, so 1e-3 is the 1 ms of the goal; bare's
      // figure is printed only for comparison.
      for (std::uint16_t block : run_.options.blocks) {
        const double p99 = Of(h, block).p99;
        GoalRow(name + ": p99 turnaround at " + std::to_string(block) + "-byte blocks <= 1 ms",
                Micro(p99) + " us (bare " + Micro(Of(0, block).p99) + " us)", p99 <= 1e-3);
      }
      const IdleResult& idle = run_.figures[h].idle;
      // The ok flag is part of the test, so a failed idle trial counts as unmet whatever
      // percentage it holds.
      GoalRow(name + ": idle CPU on a silent line < 0.5 %", Format("%.3f %%", idle.silentPercent),
              idle.ok && idle.silentPercent < 0.5);
      GoalRow(name + ": idle CPU after hang-up < 0.5 %", Format("%.3f %%", idle.hungUpPercent),
              idle.ok && idle.hungUpPercent < 0.5);
      const TrialResult& big = run_.figures[h].big;
      const double rss = static_cast<double>(big.maxRssKiB) / 1024;
      const double file = run_.options.bigSize / kMiB;
      // The allowance is a fixed amount on top of the file, not a ratio: a 64 MiB file permits a
      // peak of up to 104 MiB.
      GoalRow(name + ": peak memory <= file + 40 MiB",
              Format("%.1f MiB", rss) + " for " + Format("%.0f MiB", file),
              big.ok && rss <= file + 40);
      CpuGoals(h);
      AppTurnaroundGoal(h);
    }
    Line("");
  }

  void Failures() {
    // A run without failures prints no heading at all.
    if (run_.failures.empty()) return;
    Line("### Failed trials (left out of the figures)");
    Line("");
    for (const std::string& f : run_.failures) Line("- " + f);
    Line("");
  }

  const BenchRun& run_;
  std::FILE* out_;
};

}  // namespace

void PrintReport(const BenchRun& run, std::FILE* out) {
  Report(run, out).Print();
}

}  // namespace vorn::bench
