#pragma once
// The program's message box: a modal warning with one OK button, captioned with the
// application's name and owned by the window in front.

#include <string>

class QWidget;

namespace vorn::app {

// The window in front: the current modal window, else the main window; null before either.
QWidget* MessageBoxOwner();
// Over the window in front; centred on the screen while that window is not shown yet.
void ShowWarningBox(const std::string& text);

}  // namespace vorn::app
