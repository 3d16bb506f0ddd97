#pragma once
// How both tools hear that they are to stop: SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break or the end of the console on Windows.

#include <atomic>

namespace vorn::tools {

// Installs the handlers (on POSIX without SA_RESTART, so that the wait in progress ends and
// sees the flag); the flag returned is raised by the first of those and stays raised.
const std::atomic<bool>& CatchInterrupts();

// The exit status for status: 130, the tools' status for "interrupted", becomes the shells'
// 128 + n of the signal that came (130 SIGINT, 143 SIGTERM, 129 SIGHUP); others stay.
int InterruptedStatus(int status);

}  // namespace vorn::tools
