#pragma once
// Puts the Win32 implementations behind the platform's seams: the user-interface thread, the
// message box, the file chooser and the windows served during a long wait.

#include <string>

#include "os/win32_api.h"

namespace vorn::app {

// Call on the thread that will own the windows, before the first one.
void InstallWin32Platform();

// The caption of every box: the program file's name without folder and extension, so that
// a copy run as loader.exe shows "loader".
std::string ProgramName();
// The same for a given path; "vorn" when it names no file.
std::string CaptionForProgram(const std::string& path);

}  // namespace vorn::app
