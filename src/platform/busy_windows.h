#pragma once
// Serving the windows while the user-interface thread waits inside a long call, such as a
// reply waiting for a line that does not drain: they still paint, run their timers and take
// input, so that the Download dialog's Cancel works.

#include <functional>

namespace vorn::platform {

// Serves what the windows have waiting and returns at once. The main window takes no input
// meanwhile, as while a modal dialog is open over it: its commands (Disconnect, Download,
// Exit) must not run inside the call that waits.
using BusyWindowServer = std::function<void()>;

// Installs the server; empty (the default, for the tools and tests without windows) serves
// nothing.
void SetBusyWindowServer(BusyWindowServer server);

// User-interface thread only.
void ServeWindowsWhileBusy();

}  // namespace vorn::platform
