// Medians of a series of many-port trials.
#include "runner/multi_summary.h"

#include <algorithm>

#include "runner/summary.h"

namespace vorn::bench {

// Condenses the trials filed under one key in two steps: each usable trial is first reduced over
// its ports, then medians are taken across the trials. An unknown key returns the defaults, so
// trials is 0 and idleCores stays -1.
MultiSummary SummariseMulti(const MultiFigures& figures, const MultiKey& key, std::uint32_t size) {
  MultiSummary s;
  auto found = figures.trials.find(key);
  if (found == figures.trials.end()) return s;
  // A 16 MiB file on 4 ports gives 64, the divisor for CPU per MiB.
  const double mib = static_cast<double>(size) / (1 << 20) * key.ports;
  std::vector<double> port, worst, portRate, rate, cpu, cpuPerMiB, cores, idle;
  for (const MultiResult& t : found->second) {
    // The span is a divisor below, so a trial without a positive one is left out of the count and
    // the medians.
    if (!t.ok || t.ports.empty() || t.spanSeconds <= 0) continue;
    ++s.trials;
    std::vector<double> seconds, rates;
    for (const TargetFigures& p : t.ports) {
      seconds.push_back(p.seconds);
      rates.push_back(p.throughput);
    }
    port.push_back(Median(seconds));
    worst.push_back(*std::max_element(seconds.begin(), seconds.end()));
    portRate.push_back(Median(rates));
    rate.push_back(static_cast<double>(size) * key.ports / t.spanSeconds);
    cpu.push_back(100 * t.hostCpuSeconds / t.spanSeconds);
    cpuPerMiB.push_back(t.hostCpuSeconds / mib);
    cores.push_back(t.trialCores);
    // Negative means unknown; mixed in, it would pull the median down.
    if (t.idleCores >= 0) idle.push_back(t.idleCores);
    s.maxRssMiB = std::max(s.maxRssMiB, static_cast<double>(t.hostMaxRssKiB) / 1024);
  }
  s.portSeconds = Median(port);
  s.worstSeconds = Median(worst);
  s.portThroughput = Median(portRate);
  s.throughput = Median(rate);
  s.cpuPercent = Median(cpu);
  s.cpuPerMiB = Median(cpuPerMiB);
  s.trialCores = Median(cores);
  if (!idle.empty()) s.idleCores = Median(idle);
  return s;
}

}  // namespace vorn::bench
