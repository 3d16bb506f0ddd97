#pragma once
// The dialog host over Win32 dialogs made from in-memory templates, and the way to a dialog's
// window for the Win32-side code and the tests.

#include "app/dialog_host.h"
#include "app/win32/win32_host.h"

namespace vorn::app {

// The dialog's window while it exists, else null.
::HWND Win32Window(const CDialog& dialog);

// Centres the window over its owner, or on its monitor's work area when it has no visible
// owner, as the framework does with every dialog and box; kept inside that work area.
void CentreOverOwner(::HWND window);

}  // namespace vorn::app
