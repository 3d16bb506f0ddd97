// Medians of the repeated trials, and the ratios to the bare responder's.
#include "runner/summary.h"

#include <algorithm>

namespace vorn::bench {

// The copy is taken by value because it gets sorted. An even count averages the two middle values,
// so {1, 2, 4, 10} gives 3, and an empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double StartUpCpu(const HostFigures& figures) {
  std::vector<double> cpu;
  for (const TrialResult& t : figures.empty) {
    if (t.ok) cpu.push_back(t.cpuSeconds);
  }
  return Median(cpu);
}

double StartUpRssKiB(const HostFigures& figures) {
  std::vector<double> rss;
  for (const TrialResult& t : figures.empty) {
    if (t.ok) rss.push_back(static_cast<double>(t.maxRssKiB));
  }
  return Median(rss);
}

DownloadSummary Summarise(const HostFigures& figures, std::uint16_t block, std::uint32_t size) {
  DownloadSummary s;
  // Uses find because the figures are const; a block size that was never run gives an all-zero
  // summary with trials 0.
  auto found = figures.downloads.find(block);
  if (found == figures.downloads.end()) return s;
  const double startUp = StartUpCpu(figures);
  const double mib = static_cast<double>(size) / (1 << 20);
  std::vector<double> throughput, p50, p99, cpu;
  for (const TrialResult& t : found->second) {
    if (!t.ok) continue;
    ++s.trials;
    throughput.push_back(t.throughput);
    p50.push_back(t.p50);
    p99.push_back(t.p99);
    // 0.5 s of CPU with 0.1 s of start-up over 4 MiB gives 0.1 s per MiB; size must not be 0, as
    // it is the divisor.
    cpu.push_back((t.cpuSeconds - startUp) / mib);
    // The maximum is kept across trials, not reduced to a median like the others.
    s.max = std::max(s.max, t.max);
  }
  s.throughput = Median(throughput);
  s.p50 = Median(p50);
  s.p99 = Median(p99);
  s.cpuPerMiB = Median(cpu);
  return s;
}

}  // namespace vorn::bench
