#pragma once
// The program's private window messages, all posted, never sent, and the two windows they
// are posted to.

#include <atomic>

#include "runtime/window_message.h"

namespace vorn {

// The main window: set once before its port is first opened, read by the watcher thread.
inline std::atomic<platform::HWND> g_hMainWnd{platform::kNoWindow};
// The Download dialog while its window exists; used on the user-interface thread only.
inline platform::HWND g_hDownloadWnd = platform::kNoWindow;

// wParam: port number (1 to 255). From the watcher to the main window.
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
