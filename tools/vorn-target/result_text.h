#pragma once
// vorn-target's report of a download: one line of JSON, or one line for people.

#include <string>

#include "sim/target_download.h"

namespace vorn::tools {

// {"ok":true,"bytes":...,"blocks":...,"block":...,"seconds":...,"throughput":...,
//  "turnaround":{"p50":...,"p99":...,"max":...},"mismatches":...,"error":"..."}
// Seconds for times, bytes per second for the throughput. With board (1 and on, for one of
// many boards in turn), "board":K comes first.
std::string ResultJson(const sim::TargetDownloadResult& result, unsigned block, unsigned board = 0);

// With board, the line begins "board K: ".
std::string ResultLine(const sim::TargetDownloadResult& result, unsigned board = 0);

// A short duration such as "85 us", "1.20 ms", "2.50 s".
std::string FormatDuration(double seconds);

}  // namespace vorn::tools
