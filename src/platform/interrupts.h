#pragma once
// A command-line program asked to stop by its user or its session: Ctrl+C, and the like.
// The request only raises a flag that the program's own loop looks at, so the program ends
// by its usual road, closing what it opened.

#include <atomic>

namespace vorn::platform {

// From now on, Ctrl+C, the end of the terminal or console session and a request to
// terminate raise flag; the flag must outlive the program's run.
void CatchInterrupts(std::atomic<bool>& flag);

// From now on, a write to an output whose reader has gone fails instead of ending the
// program.
void IgnoreBrokenPipes();

}  // namespace vorn::platform
