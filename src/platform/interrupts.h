#pragma once
// A command-line program asked to stop by its user or its session: Ctrl+C, and the like.
// The request only raises a flag that the program's own loop looks at, so the program ends
// by its usual road, closing what it opened.

#include <atomic>

namespace vorn::platform {

// From now on, Ctrl+C, the end of the terminal or console session and a request to
// terminate raise flag; the flag must outlive the program's run.
void CatchInterrupts(std::atomic<bool>& flag);

// The number of the first signal that raised the flag (SIGINT, SIGTERM, SIGHUP); 0 before
// any, and on Windows, where no signal number tells the events apart.
int CaughtSignal();

// From now on, a write to an output whose reader has gone fails instead of ending the
// program.
void IgnoreBrokenPipes();

}  // namespace vorn::platform
