#pragma once
// The four windows posed as the README shows them, for either front-end's pictures.
#include <functional>
#include <string>

#include "app/dialog.h"
#include "app/vorn_dlg.h"

namespace vorn::testing_support {

// Called with each window while it is up, and the picture's name ("main-window",
// "port-setting", "download", "about"); false when it could not be saved.
using SaveWindow = std::function<bool(app::CDialog& window, const std::string& name)>;

// Shows main as the main window, then each dialog in turn over it; true when every save did.
bool PoseTheFourWindows(app::CVornDlg& main, const SaveWindow& save);

}  // namespace vorn::testing_support
