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

}  // namespace vorn::platform
