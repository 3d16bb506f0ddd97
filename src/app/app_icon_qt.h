#pragma once
// The application icon, icon resource 128, in both its sizes.

#include <QIcon>

namespace vorn::app {

QIcon AppIcon();

}  // namespace vorn::app
