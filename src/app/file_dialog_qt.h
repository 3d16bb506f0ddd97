#pragma once
// The window system's file chooser behind the platform's file-chooser seam.

#include <QFileDialog>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_chooser.h"

namespace vorn::app {

// A dialog for opening one file, set up as request asks; the filters match as this
// platform's file names need.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(const platform::OpenFileRequest& request,
                                                QWidget* owner);
// Runs it modally: the chosen file's full path, none when cancelled.
std::optional<std::string> RunOpenFileDialog(const platform::OpenFileRequest& request);

}  // namespace vorn::app
