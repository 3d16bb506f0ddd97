#pragma once
// How busy the whole machine is, from the kernel's CPU time counts (/proc/stat): others build
// and test on it too, and a trial that needs many cores gets only those that are free.

namespace vorn::bench {

struct MachineTimes {
  double idleSeconds = 0;  // idle and waiting for I/O, summed over the CPUs
  double wallSeconds = 0;  // on the steady clock
  bool ok = false;
};

MachineTimes ReadMachineTimes();
// The CPUs that were idle between the two readings, on average; -1 when either failed.
double IdleCores(const MachineTimes& before, const MachineTimes& after);

}  // namespace vorn::bench
