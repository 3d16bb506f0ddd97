#pragma once
// The program's private window messages, all posted, never sent.

#include "platform/window_message.h"

namespace vorn {

// wParam: port number (1 to 4). From the watcher to the main window.
inline constexpr platform::UINT WM_COMM_RXCHAR = platform::WM_USER + 3;
// wParam: file bytes sent so far. From the request handling to the Download dialog.
inline constexpr platform::UINT WM_DOWNLOAD_PROGRESS = platform::WM_USER + 10;
// Ends the Download dialog as Cancel does.
inline constexpr platform::UINT WM_DOWNLOAD_CLOSE = platform::WM_USER + 11;
// wParam: port number. From the watcher to the main window, once per open port, when the
// line has gone (adapter unplugged, far side hung up); bytes that came before it are
// announced first.
inline constexpr platform::UINT WM_COMM_LINE_LOST = platform::WM_USER + 12;

}  // namespace vorn
