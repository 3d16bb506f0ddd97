#pragma once
// Builds a dialog window's controls from its template.

#include <QFont>
#include <map>
#include <vector>

#include "app/dialog_units.h"
#include "res/dialog_template.h"

class QAbstractButton;
class QButtonGroup;
class QWidget;

namespace vorn::app {

struct BuiltControls {
  std::vector<QWidget*> inOrder;  // every control, in template order
  std::map<int, QWidget*> byId;   // controls with an id of their own
  // Radio groups, each under the id of its first button, buttons in group order.
  std::map<int, std::vector<QAbstractButton*>> radioGroups;
  QWidget* firstTabStop = nullptr;
};

// The template's font on this platform: the default family at the named size.
QFont TemplateFont(const res::DialogTemplate& tmpl);
// Windows' rule: the average width of the 52 letters, rounded, and the font's height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Creates the controls as children of window, sizes the window and sets the tab order.
BuiltControls BuildFromTemplate(QWidget& window, const res::DialogTemplate& tmpl);

}  // namespace vorn::app
