#pragma once
// Puts the Win32 implementations behind the platform's seams: the user-interface thread, the
// message box, the file chooser and the windows served during a long wait.

#include <string>
#include <string_view>

namespace vorn::app {

// Call on the thread that will own the windows, before the first one.
void InstallWin32Platform();

// The caption of every box: the program file's name without folder and extension, so that
// a copy run as loader.exe shows "loader".
std::string ProgramName();
// The same for a given path; "vorn" when it names no file.
std::string CaptionForProgram(const std::string& path);

}  // namespace vorn::app

// <windows.h> with the common controls and dialogs, for the front-end's Win32 files alone.
// Their headers use the system's macros that platform/win32_api.h then takes away, so they
// come first; the macros that would rewrite the program's own names are taken as constants.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <commdlg.h>

// The names the program's resources and system menu also define, and the messages made from
// WM_USER, which platform/win32_api.h takes away.
namespace vorn::app::win32 {

inline constexpr ::UINT kPbmSetRange32 = PBM_SETRANGE32, kPbmSetPos = PBM_SETPOS,
                        kPbmGetPos = PBM_GETPOS, kPbmGetRange = PBM_GETRANGE;
inline constexpr int kIdOk = IDOK, kIdCancel = IDCANCEL;
inline constexpr ::UINT kScClose = SC_CLOSE;

}  // namespace vorn::app::win32

#undef IDOK
#undef IDCANCEL
#undef SC_CLOSE

#include "os/win32_api.h"
