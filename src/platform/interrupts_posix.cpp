// SIGINT, SIGTERM and SIGHUP raise the flag; SIGPIPE is ignored.

#include <csignal>

#include "platform/interrupts.h"

namespace vorn::platform {
namespace {

std::atomic<bool>* g_flag = nullptr;

void OnSignal(int) {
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

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vorn::platform
