#pragma once
// Puts the Qt implementations behind the platform's seams: the user-interface thread, the
// message box and the file chooser.

namespace vorn::app {

// Call on the Qt thread once the application object exists.
void InstallQtPlatform();

}  // namespace vorn::app
