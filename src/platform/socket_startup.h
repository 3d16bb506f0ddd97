#pragma once
// Start-up of the platform's socket layer, asked for once when the program starts and used
// for nothing else. Tests replace it to make the start-up fail.

#include <functional>

namespace vorn::platform {

// True when the socket layer is ready.
bool AfxSocketInit();

// Replaces the start-up; an empty function restores the platform's own.
void SetSocketStartup(std::function<bool()> startup);

// The platform's own start-up, one per platform.
bool StartSystemSockets();

}  // namespace vorn::platform
