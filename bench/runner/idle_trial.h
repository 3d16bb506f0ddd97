#pragma once
// A host on a line that stays silent, then hangs up: how much of a core it takes meanwhile.

#include <chrono>
#include <string>

#include "runner/hosts.h"

namespace vorn::bench {

struct IdlePlan {
  std::string workDir;  // fresh and empty; COM1 is linked here
  std::string file;
  std::chrono::milliseconds silent{10'000};
  std::chrono::milliseconds hungUp{5'000};
};

struct IdleResult {
  bool ok = false;
  std::string error;
  double silentPercent = 0;  // CPU time over wall time, in % of one core
  double hungUpPercent = 0;
  bool exitedOnHangUp = false;  // the host ended by itself after the hang-up
};

IdleResult RunIdleTrial(const Host& host, const IdlePlan& plan);

}  // namespace vorn::bench
