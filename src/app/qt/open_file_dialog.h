#pragma once
// The chooser for the file to download, over Qt. Its list is read from the folder itself
// (readdir), not through Qt's file system model, which leaves out every name that is not
// UTF-8: such a file is listed (shown with replacement characters) and chosen by its bytes.
// A wildcard in the name box filters the list, as on Windows.

#include <QDialog>
#include <string>
#include <vector>

#include "runtime/file_chooser.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorn::app {

class OpenFileDialog final : public QDialog {
 public:
  OpenFileDialog(const platform::OpenFileRequest& request, QWidget* owner);

  // The folder listed, as the system names it (bytes).
  const std::string& Folder() const { return folder_; }
  // Lists another folder; false, with nothing changed, when it cannot be read.
  bool SetFolder(const std::string& folder);
  // After an accepted run: the chosen file's path, as bytes; it need not exist.
  const std::string& ChosenPath() const { return chosen_; }

  void accept() override;

 private:
  void Fill();
  void OnActivated(QTreeWidgetItem* item);
  void OnCurrentChanged(QTreeWidgetItem* item);
  void TakeFilterFromCombo(int index);

  std::vector<platform::FileFilter> filters_;
  std::vector<std::string> patterns_;  // the list's filter, as this platform matches it
  std::string folder_;
  std::string chosen_;
  QLineEdit* where_;
  QTreeWidget* list_;
  QLineEdit* name_;
  QComboBox* types_;
};

}  // namespace vorn::app
