#pragma once
// vorn-target as the benchmarks start it: on a pty it links for the host, optionally paced as
// a real line and adapter would be, and what its one line of JSON reports.

#include <cstdint>
#include <string>

#include "os/result.h"
#include "support/child_process.h"

namespace vorn::bench {

// The line the target models; a pace of 0 is a bare pty, as fast as the hosts go.
struct TargetLine {
  std::uint32_t pace = 0;       // bit/s, 8N1, both directions
  double requestLatencyMs = 0;  // how long the adapter holds each request
};

struct TargetPlan {
  std::string link;        // the pty link the target makes for the host
  std::string outputBase;  // its output goes to outputBase.json and outputBase.err
  std::uint32_t size = 0;
  std::uint16_t block = 4096;
  std::string expect;  // when set, every byte is checked against this file
  TargetLine line;
};

testing_support::ChildCommand TargetCommand(const std::string& program, const TargetPlan& plan);

// From the target's JSON: file bytes per second, the download's seconds from the first
// request to the last reply, and the block requests' turnaround in seconds.
struct TargetFigures {
  double throughput = 0;
  double seconds = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

// A kInput failure when one of them is missing.
Result<TargetFigures> ParseTargetJson(const std::string& json);

// Waits until the target has made its link; false when it ended or took over 10 s.
bool WaitForLink(const std::string& path, testing_support::ChildProcess& target);

}  // namespace vorn::bench
