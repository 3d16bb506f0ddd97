#pragma once
// How both tools hear that they are to stop: SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break or the end of the console on Windows.

#include <atomic>

namespace vorn::tools {

// Installs the handlers (on POSIX without SA_RESTART, so that the wait in progress ends and
// sees the flag); the flag returned is raised by the first of those and stays raised.
const std::atomic<bool>& CatchInterrupts();

}  // namespace vorn::tools
