#pragma once
// What the Qt host gives the shared windows and the core: the hand-over to the
// user-interface thread and its wake spin, message boxes, the file chooser, serving the
// windows while busy, the icon, the system menu and timers.

#include <QIcon>
#include <QPoint>
#include <memory>
#include <optional>
#include <string>

#include "app/dialog.h"
#include "app/qt/open_file_dialog.h"
#include "runtime/file_chooser.h"

class QWidget;

namespace vorn::app {

// Puts the Qt implementations behind the platform's seams: the user-interface thread, the
// message box, the file chooser and the windows served during a long wait.
// Call on the Qt thread once the application object exists.
void InstallQtPlatform();

// Makes the Qt thread the user-interface thread: calls that other threads hand over (a
// message box from the watcher) run from its event loop, whichever modal loop is current.
// Call on the Qt thread once the application object exists.
void InstallUiCallPump();

// The windows served over Qt while the user-interface thread waits inside a call.
// Runs the events waiting now (paint, timers, posted messages, input to the Download dialog
// and to boxes) and returns. Input for the main window is held back meanwhile.
void ServeQtWhileBusy();

// The program's message box: a modal warning with one OK button, captioned with the
// application's name and owned by the window in front.

// The window in front: the current modal window, else the main window; null before either.
QWidget* MessageBoxOwner();
// Over the window in front; centred on the screen while that window is not shown yet.
void ShowWarningBox(const std::string& text);

// The file chooser behind the platform's file-chooser seam.
// A dialog for opening one file, set up as request asks; the filters match as this
// platform's file names need.
std::unique_ptr<OpenFileDialog> MakeOpenFileDialog(const platform::OpenFileRequest& request,
                                                   QWidget* owner);
// Runs it modally: the chosen file's full path, none when cancelled.
std::optional<std::string> RunOpenFileDialog(const platform::OpenFileRequest& request);

// The application icon, icon resource 128, in both its sizes.
QIcon AppIcon();

// The system menu as a popup, for a window system that owns the title bar itself.

// Shows the menu at globalPos and returns the chosen command; none when dismissed.
std::optional<platform::UINT> TrackSystemMenuQt(const SystemMenu& menu, QWidget* parent,
                                                const QPoint& globalPos);

}  // namespace vorn::app
