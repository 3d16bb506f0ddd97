// How busy the whole machine is, from the kernel's CPU time counts.
#include "runner/machine_load.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace vorn::bench {

// Finds how many CPUs stood idle over a span. The caller takes one reading before and one after,
// and IdleCores divides the growth in idle time by the wall time.
MachineTimes ReadMachineTimes() {
  MachineTimes times;
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0;
  if (!(in >> cpu >> user >> nice >> system >> idle >> iowait) || cpu != "cpu") return times;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return times;
  times.idleSeconds = static_cast<double>(idle + iowait) / static_cast<double>(ticks);
  times.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  times.ok = true;
  return times;
}

double IdleCores(const MachineTimes& before, const MachineTimes& after) {
  const double wall = after.wallSeconds - before.wallSeconds;
  if (!before.ok || !after.ok || wall <= 0) return -1;
  // Idle time is summed over the CPUs, so 30 idle seconds in 10 seconds of wall time mean 3 cores.
  return (after.idleSeconds - before.idleSeconds) / wall;
}

}  // namespace vorn::bench
