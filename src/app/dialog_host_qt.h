#pragma once
// The dialog host over Qt Widgets, and the ways to its widgets for the Qt-side code and the
// tests.

#include <QWidget>

#include "app/dialog_host.h"

namespace vorn::app {

class DialogWindow;

// The dialog's window while it exists, else null.
DialogWindow* QtWindow(const CDialog& dialog);
// The control with this id; null when there is none or no window.
QWidget* QtControl(const CDialog& dialog, int id);

}  // namespace vorn::app
