#pragma once
// The windows served over Qt while the user-interface thread waits inside a call.

namespace vorn::app {

// Runs the events waiting now (paint, timers, posted messages, input to the Download dialog
// and to boxes) and returns. Input for the main window is held back meanwhile.
void ServeQtWhileBusy();

}  // namespace vorn::app
