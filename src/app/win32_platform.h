#pragma once
// Puts the Win32 implementations behind the platform's seams: the user-interface thread, the
// message box, the file chooser and the windows served during a long wait.

namespace vorn::app {

// Call on the thread that will own the windows, before the first one.
void InstallWin32Platform();

}  // namespace vorn::app
