#pragma once
// The application's modal message box with one OK button.

#include <functional>
#include <string>

namespace vorn::platform {

// Shows text modally on the user-interface thread and returns when it is dismissed.
using MessageBoxShower = std::function<void(const std::string& text)>;

// Installs the box; an empty shower restores the default, which writes to standard error.
void SetMessageBoxShower(MessageBoxShower shower);

// Callable from any thread: the box is shown on the user-interface thread and the caller
// waits until it is dismissed. While a box with the same text is open or waiting to be shown,
// no second one is queued: the call returns at once.
void AfxMessageBox(const std::string& text);

}  // namespace vorn::platform
