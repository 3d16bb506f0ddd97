#pragma once
// The tables of a run, in Markdown, and the goals with whether each is met.

#include <cstdio>

#include "runner/bench_run.h"

namespace vorn::bench {

void PrintReport(const BenchRun& run, std::FILE* out);

}  // namespace vorn::bench
