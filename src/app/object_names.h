#pragma once
// The object names of the windows built from the templates, by which the tests and the
// benchmark host find a dialog or one of its controls.

#include <QString>

namespace vorn::app {

inline QString DialogObjectName(int templateId) {
  return QStringLiteral("dlg%1").arg(templateId);
}

inline QString ControlObjectName(int controlId) {
  return QStringLiteral("ctl%1").arg(controlId);
}

}  // namespace vorn::app
