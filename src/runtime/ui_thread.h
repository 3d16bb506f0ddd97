#pragma once
// The user-interface thread: other threads hand it work (a message box) and wait for it, and
// it can wait for another thread without starving that work.

#include <functional>

namespace vorn::platform {

// Called on the thread that owns the windows. wake() is called from other threads and must
// make that thread call ServeUiCalls() soon (for example by posting itself an event).
void SetUiThread(std::function<void()> wake);
// Forgets the user-interface thread; calls from other threads then run where they are made.
void ClearUiThread();
bool OnUiThread();

// Runs fn on the user-interface thread and returns when it has run. Runs it at once when
// called on that thread or when none is set.
void CallOnUiThread(const std::function<void()>& fn);

// Runs the calls that other threads have handed over. User-interface thread only.
void ServeUiCalls();

// Blocks the user-interface thread until done() holds, serving handed-over calls meanwhile.
// done() is tested again whenever NotifyUiWaiters() is called.
void WaitServingUi(const std::function<bool()>& done);
void NotifyUiWaiters();

// Serving the windows while the user-interface thread waits inside a long call, such as a
// reply waiting for a line that does not drain: they still paint, run their timers and take
// input, so that the Download dialog's Cancel works.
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
