#pragma once
// Makes the Qt thread the user-interface thread: calls that other threads hand over (a
// message box from the watcher) run from its event loop, whichever modal loop is current.

namespace vorn::app {

// Call on the Qt thread once the application object exists.
void InstallUiCallPump();

}  // namespace vorn::app
