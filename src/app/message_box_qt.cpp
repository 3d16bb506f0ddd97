#include "app/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>

#include "app/dialog.h"
#include "app/dialog_window.h"

namespace vorn::app {

QWidget* MessageBoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  CDialog* main = AfxGetMainWnd();
  return main ? main->Window() : nullptr;
}

void ShowWarningBox(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                  QString::fromStdString(text), QMessageBox::Ok, MessageBoxOwner());
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
}

}  // namespace vorn::app
