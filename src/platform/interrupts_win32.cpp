// The console's control handler: Ctrl+C and Ctrl+Break raise the flag. Closing the console,
// logging off and shutting down raise it too; the system ends the process when the handler
// returns, so the handler waits a little first, for the program to close its port and end.

#include "platform/interrupts.h"
#include "platform/win32_api.h"

namespace vorn::platform {
namespace {

// Below the five seconds the system gives a console program before it ends it anyway.
constexpr ::DWORD kSessionEndGraceMs = 4000;

std::atomic<bool>* g_flag = nullptr;

::BOOL WINAPI OnConsoleControl(::DWORD event) {
  if (g_flag) g_flag->store(true);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    default:
      ::Sleep(kSessionEndGraceMs);  // the program's end usually comes first and ends this too
      return TRUE;
  }
}

}  // namespace

void CatchInterrupts(std::atomic<bool>& flag) {
  g_flag = &flag;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int CaughtSignal() {
  return 0;
}

void IgnoreBrokenPipes() {
}  // a write to a broken pipe fails on Windows; no signal ends the program

}  // namespace vorn::platform
