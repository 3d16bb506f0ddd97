#pragma once
// The adapter tables, in Markdown.

#include <cstdio>

#include "runner/bench_run.h"

namespace vorn::bench {

void PrintAdapterReport(const BenchRun& run, std::FILE* out);

}  // namespace vorn::bench
