#pragma once
// The dialog host over Win32 dialogs made from in-memory templates, and the way to a dialog's
// window for the Win32-side code and the tests.

#include "app/dialog_host.h"
#include "app/win32_ui_api.h"

namespace vorn::app {

// The dialog's window while it exists, else null.
::HWND Win32Window(const CDialog& dialog);

}  // namespace vorn::app
