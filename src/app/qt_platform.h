#pragma once
// Puts the Qt implementations behind the platform's seams: the user-interface thread, the
// message box, the file chooser and the windows served during a long wait.

namespace vorn::app {

// Call on the Qt thread once the application object exists.
void InstallQtPlatform();

}  // namespace vorn::app
