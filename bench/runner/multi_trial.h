#pragma once
// One host serving many targets at once: a vorn-target on a pty of its own for every port,
// all pulling the same file, and the host's whole usage. The bare responder, which serves one
// port, runs once for each.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/hosts.h"
#include "runner/target_command.h"

namespace vorn::bench {

struct MultiPlan {
  std::string workDir;  // fresh and empty; the ports are linked here as port1, port2, ...
  std::string file;     // served, and every byte of it checked by each target
  std::uint32_t size = 0;
  std::uint16_t block = 4096;
  int ports = 1;
  TargetLine line;
};

struct MultiResult {
  bool ok = false;
  std::string error;
  std::vector<TargetFigures> ports;  // in port order
  // From the first port's first request to the last port's last reply.
  double spanSeconds = 0;
  // From the host's resource usage at its exit: every process's CPU, the largest one's memory.
  double hostCpuSeconds = 0;
  long hostMaxRssKiB = 0;
  // The cores the host and the targets used over the span, and those the machine had left
  // idle while the host ran.
  double trialCores = 0;
  double idleCores = -1;
};

MultiResult RunMultiTrial(const Programs& programs, const Host& host, const MultiPlan& plan);

}  // namespace vorn::bench
