#include "app/file_dialog_qt.h"

#include <QDir>
#include <QLineEdit>

#include "app/message_box_qt.h"

namespace vorn::app {
namespace {

// "label (patterns)": Qt matches the patterns in the last parentheses, and with the filter
// details hidden it shows the label alone.
QString QtFilter(const platform::FileFilter& filter) {
  QStringList patterns;
  for (const std::string& p : filter.patterns) {
    patterns.push_back(QString::fromStdString(platform::PlatformPattern(p)));
  }
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.label), patterns.join(' '));
}

}  // namespace

std::unique_ptr<QFileDialog> MakeOpenFileDialog(const platform::OpenFileRequest& request,
                                                QWidget* owner) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of a file that does not exist is accepted; opening it then fails quietly.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  QStringList filters;
  for (const platform::FileFilter& f : request.filters) filters.push_back(QtFilter(f));
  dialog->setNameFilters(filters);
  dialog->setDirectory(request.initialFolder.empty()
                           ? QDir::currentPath()
                           : QString::fromStdString(request.initialFolder));
  // The file-name field shows the initial name, "*.*", as the template asks.
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    name->setText(QString::fromStdString(request.initialName));
  }
  return dialog;
}

std::optional<std::string> RunOpenFileDialog(const platform::OpenFileRequest& request) {
  std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(request, MessageBoxOwner());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog->selectedFiles().front().toStdString();
}

}  // namespace vorn::app
