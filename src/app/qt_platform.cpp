/*
 * Connects the Qt functions to the platform layer in one call, passing the message box, file
 * chooser and busy-window server as functions to call later.
 */
#include "app/qt_platform.h"

#include "app/busy_windows_qt.h"
#include "app/file_dialog_qt.h"
#include "app/message_box_qt.h"
#include "app/ui_call_pump.h"
#include "platform/busy_windows.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"

namespace vorn::app {

void InstallQtPlatform() {
  InstallUiCallPump();
  platform::SetMessageBoxShower(ShowWarningBox);
  platform::SetFileChooser(RunOpenFileDialog);
  platform::SetBusyWindowServer(ServeQtWhileBusy);
}

}  // namespace vorn::app
