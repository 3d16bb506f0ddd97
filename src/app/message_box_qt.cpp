#include "app/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>

#include "app/dialog.h"
#include "app/dialog_host_qt.h"
#include "app/dialog_window.h"

namespace vorn::app {

QWidget* MessageBoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CDialog* main = AfxGetMainWnd();
  return main ? QtWindow(*main) : nullptr;
}

void ShowWarningBox(const std::string& text) {
  QWidget* owner = MessageBoxOwner();
  // A box for a window not yet on screen (the start-up's) would be placed by that window's
  // unset corner; without an owner it is centred on the screen.
  if (owner && !owner->isVisible()) owner = nullptr;
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                  QString::fromStdString(text), QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
}

}  // namespace vorn::app
