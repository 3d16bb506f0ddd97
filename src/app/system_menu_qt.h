#pragma once
// The system menu as a popup, for a window system that owns the title bar itself.

#include <QPoint>
#include <optional>

#include "app/system_menu.h"

class QWidget;

namespace vorn::app {

// Shows the menu at globalPos and returns the chosen command; none when dismissed.
std::optional<platform::UINT> TrackSystemMenuQt(const SystemMenu& menu, QWidget* parent,
                                                const QPoint& globalPos);

}  // namespace vorn::app
