#pragma once
// What /proc tells of a program still running.

#include <sys/types.h>

#include <string>

namespace vorn::bench {

// CPU time of the threads the process has now, in seconds, from the scheduler's
// nanosecond figures (threads that have ended are not counted); -1 when it is gone.
double LiveThreadCpuSeconds(pid_t pid);

// True once the process holds a descriptor open on path (for example a pty's near side).
bool HoldsOpen(pid_t pid, const std::string& path);

}  // namespace vorn::bench
