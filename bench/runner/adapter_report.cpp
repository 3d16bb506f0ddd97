// The adapter tables, in Markdown.
#include "runner/adapter_report.h"

#include "runner/report_text.h"
#include "runner/summary.h"

namespace vorn::bench {

namespace {

// Turns the adapter part of a run into up to two Markdown tables: measured rates beside the
// model's, then the share of the line each host reaches at the first and the last latency. Print
// decides whether there is anything to show. Both tables walk the same speeds and blocks, take
// each measured cell from Of, and set it beside or against LineCapacity. The run is held by
// reference and only read, so it must outlive the report.
class AdapterReport {
 public:
  AdapterReport(const BenchRun& run, std::FILE* out)
      : run_(run), o_(run.options.adapterOptions), md_(out) {}

  void Print() {
    // Worth takes the first and last latency without a check of its own, so an empty list has to
    // stop here.
    if (run_.adapter.trials.empty() || o_.latenciesMs.empty()) return;
    Throughput();
    Worth();
  }

 private:
  // Median file bytes per second; 0 when every run failed.
  double Of(std::uint32_t speed, std::uint16_t block, double latency, std::size_t host) const {
    // The host is an index, so run_.hosts must keep the order RunAdapter used. The latency is
    // matched as an exact double, which works because both sides take it from the same options.
    auto found = run_.adapter.trials.find({speed, block, latency, host});
    if (found == run_.adapter.trials.end()) return 0;
    std::vector<double> rates;
    for (const TrialResult& t : found->second) {
      // Failed trials stay in the map but are left out, so the median may rest on fewer runs than
      // the heading says.
      if (t.ok) rates.push_back(t.throughput);
    }
    return Median(rates);
  }

  // A rate of 0 is how Of reports that no run succeeded, hence the word instead of 0.0.
  static std::string KB(double bytesPerSecond) {
    return bytesPerSecond > 0 ? Format("%.1f", bytesPerSecond / 1e3) : "failed";
  }
  static double LineCapacity(std::uint32_t speed, std::uint16_t block) {
    // At 115200 bit/s and blocks of 128, an exchange is 128 + 3 + 9 = 140 bytes or 1400 bits,
    // about 12.15 ms, which gives about 10.5 kB/s.
    return block / AdapterWireSeconds(speed, block);
  }
  std::string Latency(double ms) const { return Format("%g ms", ms); }

  void Throughput() {
    md_.Line("### Through a modelled USB-serial adapter (kB/s, " + std::to_string(o_.repetitions) +
             " run" + (o_.repetitions > 1 ? "s, medians" : "") + ")");
    md_.Line("");
    // The heading and the rule grow in step: one model column per latency, then one per host. The
    // rows below must append their cells in this same order.
    std::string head = "| speed | block | file KiB | line |", rule = "|---:|---:|---:|---:|";
    for (double latency : o_.latenciesMs) {
      head += " " + Latency(latency) + ": model |";
      rule += "---:|";
      for (const Host& host : run_.hosts) {
        head += " " + host.name + " |";
        rule += "---:|";
      }
    }
    md_.Line(head);
    md_.Line(rule);
    for (std::uint32_t speed : o_.speeds) {
      for (std::uint16_t block : o_.blocks) {
        const auto size = run_.adapter.sizes.find({speed, block});
        std::string row =
            "| " + std::to_string(speed) + " | " + std::to_string(block) + " | " +
            (size == run_.adapter.sizes.end() ? std::string("-")
                                              : Format("%.0f", size->second / 1024.0)) +
            " | " + KB(LineCapacity(speed, block)) + " |";
        for (double latency : o_.latenciesMs) {
          row += " " + KB(AdapterModelThroughput(speed, block, latency)) + " |";
          for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
            row += " " + KB(Of(speed, block, latency, h)) + " |";
          }
        }
        md_.Line(row);
      }
    }
    md_.Line("");
    md_.Line(
        "kB/s: 10^3 file bytes per second. line: the line's own capacity, wire time alone (8N1, "
        "10 bits a byte; the block + 3 reply bytes and the 9 request bytes of each block). "
        "model: the wire time and the request latency, with a host that takes no time. The "
        "hosts: measured through vorn-target --pace SPEED --request-latency MS on a pty, reply "
        "latency 0, every byte checked.");
    md_.Line("");
  }

  void Worth() {
    // Slow and fast go by position in the list, not by value. With a single latency both are the
    // same element and the table is left out.
    const double slow = o_.latenciesMs.front(), fast = o_.latenciesMs.back();
    if (slow == fast) return;
    md_.Line("### What a " + Latency(fast) + " latency timer is worth against " + Latency(slow) +
             ", by the model");
    md_.Line("");
    std::string head = "| speed | block |", rule = "|---:|---:|";
    for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
      const std::string& name = run_.hosts[h].name;
      head += " " + name + ": % of line at " + Latency(slow) + " | at " + Latency(fast) + " | x |";
      rule += "---:|---:|---:|";
    }
    md_.Line(head);
    md_.Line(rule);
    for (std::uint32_t speed : o_.speeds) {
      for (std::uint16_t block : o_.blocks) {
        const double line = LineCapacity(speed, block);
        std::string row = "| " + std::to_string(speed) + " | " + std::to_string(block) + " |";
        for (std::size_t h = 0; h < run_.hosts.size(); ++h) {
          // A cell with no successful run is 0 here and shows as 0 %, not as failed. At 115200
          // bit/s and blocks of 128, a host that matched the model would show 43 % at 16 ms and 92
          // % at 1 ms.
          const double a = Of(speed, block, slow, h), b = Of(speed, block, fast, h);
          row += " " + Format("%.0f %%", 100 * a / line) + " | " +
                 Format("%.0f %%", 100 * b / line) + " | " + Ratio(b, a) + " |";
        }
        md_.Line(row);
      }
    }
    md_.Line("");
  }

  const BenchRun& run_;
  const AdapterOptions& o_;
  MarkdownOut md_;
};

}  // namespace

void PrintAdapterReport(const BenchRun& run, std::FILE* out) {
  AdapterReport(run, out).Print();
}

}  // namespace vorn::bench
