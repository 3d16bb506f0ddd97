// SIGINT, SIGTERM and SIGHUP raise the flag; SIGPIPE is ignored.

#include <csignal>

#include "platform/interrupts.h"

namespace vorn::platform {
namespace {

std::atomic<bool>* g_flag = nullptr;
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnSignal(int number) {
  int none = 0;
  g_signal.compare_exchange_strong(none, number);  // the first one counts
  if (g_flag) g_flag->store(true);
}

}  // namespace

void CatchInterrupts(std::atomic<bool>& flag) {
  g_flag = &flag;
  struct sigaction action {};
  action.sa_handler = OnSignal;  // no SA_RESTART: the wait in progress ends and sees the flag
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int CaughtSignal() {
  return g_signal.load();
}

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vorn::platform
