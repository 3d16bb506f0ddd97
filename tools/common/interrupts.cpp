/*
 * Keeps one process-wide interrupt flag and maps status 130 to the caught signal's.
 */
#include "common/interrupts.h"

#include "platform/interrupts.h"

namespace vorn::tools {
namespace {

std::atomic<bool> g_interrupted{false};
// A lock taken inside a handler could deadlock with the interrupted code.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

const std::atomic<bool>& CatchInterrupts() {
  platform::CatchInterrupts(g_interrupted);
  return g_interrupted;
}

int InterruptedStatus(int status) {
  const int signal = platform::CaughtSignal();
  return status == 130 && signal != 0 ? 128 + signal : status;
}

}  // namespace vorn::tools
