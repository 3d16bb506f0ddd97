#pragma once
// The many-ports tables and their goals, in Markdown.

#include <cstdio>

#include "runner/bench_run.h"

namespace vorn::bench {

void PrintMultiReport(const BenchRun& run, std::FILE* out);

}  // namespace vorn::bench
