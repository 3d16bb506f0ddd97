// The chooser for the file to download, over Qt, listing the folder with readdir so that
// names that are not UTF-8 are listed too.
#include "app/qt/open_file_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>

namespace vorn::app {
namespace {

constexpr int kBytesRole = Qt::UserRole;       // the entry's name as the system has it
constexpr int kFolderRole = Qt::UserRole + 1;  // true for a folder

struct Entry {
  std::string name;
  bool folder = false;
  long long size = 0;
  long long modified = 0;  // seconds since the epoch
};

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the user sees of a name: UTF-8, with a replacement character for each byte that is
// not part of one.
QString Shown(const std::string& name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
    return fnmatch(p.c_str(), name.c_str(), 0) == 0;
  });
}

// The folder's entries, hidden ones (a leading dot) left out as file managers do; false when
// the folder cannot be read.
bool ReadFolder(const std::string& folder, std::vector<Entry>& entries) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  entries.clear();
  while (const dirent* d = readdir(dir.get())) {
    Entry entry;
    entry.name = d->d_name;
    if (entry.name.empty() || entry.name[0] == '.') continue;
    struct stat st {};
    if (stat(Joined(folder, entry.name).c_str(), &st) == 0) {
      entry.folder = S_ISDIR(st.st_mode);
      entry.size = static_cast<long long>(st.st_size);
      entry.modified = static_cast<long long>(st.st_mtime);
    }
    entries.push_back(std::move(entry));
  }
  // Folders first, then by name as shown, case ignored.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return Shown(a.name).compare(Shown(b.name), Qt::CaseInsensitive) < 0;
  });
  return true;
}

std::vector<std::string> PatternsOf(const std::vector<std::string>& written) {
  std::vector<std::string> patterns;
  for (const std::string& p : written) patterns.push_back(platform::PlatformPattern(p));
  return patterns;
}

}  // namespace

OpenFileDialog::OpenFileDialog(const platform::OpenFileRequest& request, QWidget* owner)
    : QDialog(owner), filters_(request.filters) {
  setWindowTitle(QStringLiteral("Open"));
  setObjectName(QStringLiteral("openFileDialog"));
  where_ = new QLineEdit(this);
  where_->setObjectName(QStringLiteral("lookInEdit"));
  auto* up = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogToParent), QString(), this);
  up->setObjectName(QStringLiteral("toParentButton"));
  up->setToolTip(QStringLiteral("Parent folder"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date Modified")});
  list_->setRootIsDecorated(false);
  list_->setSortingEnabled(false);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // As wide as their texts: a size is never cut to "40....KiB".
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  name_ = new QLineEdit(QString::fromStdString(request.initialName), this);
  name_->setObjectName(QStringLiteral("fileNameEdit"));
  types_ = new QComboBox(this);
  types_->setObjectName(QStringLiteral("fileTypeCombo"));
  for (const platform::FileFilter& f : filters_) types_->addItem(QString::fromStdString(f.label));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Look in:"), this), 0, 0);
  grid->addWidget(where_, 0, 1);
  grid->addWidget(up, 0, 2);
  grid->addWidget(list_, 1, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 2, 0);
  grid->addWidget(name_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Files of type:"), this), 3, 0);
  grid->addWidget(types_, 3, 1, 1, 2);
  grid->addWidget(buttons, 4, 0, 1, 3);
  resize(620, 420);

  connect(buttons, &QDialogButtonBox::accepted, this, &OpenFileDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OpenFileDialog::reject);
  connect(up, &QPushButton::clicked, this,
          [this] { SetFolder(std::filesystem::path(folder_).parent_path().string()); });
  connect(where_, &QLineEdit::returnPressed, this, [this] {
    if (!SetFolder(where_->text().toStdString())) where_->setText(Shown(folder_));
  });
  connect(list_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { OnActivated(item); });
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnCurrentChanged(item); });
  connect(types_, &QComboBox::currentIndexChanged, this,
          [this](int index) { TakeFilterFromCombo(index); });

  if (!filters_.empty()) patterns_ = PatternsOf(filters_.front().patterns);
  std::error_code error;
  const std::string start = request.initialFolder.empty()
                                ? std::filesystem::current_path(error).string()
                                : request.initialFolder;
  if (!SetFolder(start)) SetFolder("/");
  name_->setFocus();
}

bool OpenFileDialog::SetFolder(const std::string& folder) {
  std::error_code error;
  std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error || !IsFolder(absolute)) return false;
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  if (DIR* dir = opendir(absolute.c_str())) {
    closedir(dir);
  } else {
    return false;  // a folder this user may not list
  }
  folder_ = absolute;
  where_->setText(Shown(folder_));
  Fill();
  return true;
}

void OpenFileDialog::Fill() {
  std::vector<Entry> entries;
  ReadFolder(folder_, entries);
  list_->clear();
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  const QLocale locale;
  for (const Entry& e : entries) {
    if (!e.folder && !Matches(patterns_, e.name)) continue;
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, Shown(e.name));
    item->setIcon(0, e.folder ? folderIcon : fileIcon);
    item->setData(0, kBytesRole, QByteArray(e.name.data(), static_cast<qsizetype>(e.name.size())));
    item->setData(0, kFolderRole, e.folder);
    if (!e.folder) {
      item->setText(1, locale.formattedDataSize(e.size));
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    item->setText(2, QDateTime::fromSecsSinceEpoch(e.modified)
                         .toString(locale.dateTimeFormat(QLocale::ShortFormat)));
  }
}

void OpenFileDialog::OnActivated(QTreeWidgetItem* item) {
  if (!item) return;
  const QByteArray bytes = item->data(0, kBytesRole).toByteArray();
  const std::string path = Joined(folder_, bytes.toStdString());
  if (item->data(0, kFolderRole).toBool()) {
    SetFolder(path);
    return;
  }
  chosen_ = path;
  QDialog::accept();
}

void OpenFileDialog::OnCurrentChanged(QTreeWidgetItem* item) {
  if (item && !item->data(0, kFolderRole).toBool()) name_->setText(item->text(0));
}

void OpenFileDialog::TakeFilterFromCombo(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= filters_.size()) return;
  patterns_ = PatternsOf(filters_[static_cast<std::size_t>(index)].patterns);
  Fill();
}

void OpenFileDialog::accept() {
  const QString typed = name_->text().trimmed();
  if (typed.isEmpty()) return;
  // A wildcard filters the list ("*.*" shows every file), as Windows' chooser does.
  if (typed.contains(u'*') || typed.contains(u'?')) {
    std::vector<std::string> written;
    for (const QString& part :
         typed.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
      written.push_back(part.toStdString());
    }
    patterns_ = PatternsOf(written);
    Fill();
    return;
  }
  // The chosen entry goes by its own bytes, which its shown name may not give back.
  std::string path;
  const QTreeWidgetItem* current = list_->currentItem();
  if (current && current->text(0) == typed) {
    path = Joined(folder_, current->data(0, kBytesRole).toByteArray().toStdString());
  } else {
    const std::string name = typed.toStdString();
    path = name.front() == '/' ? name : Joined(folder_, name);
  }
  if (IsFolder(path)) {
    SetFolder(path);
    name_->clear();
    return;
  }
  // A typed name of a file that does not exist is accepted; opening it then fails quietly.
  chosen_ = path;
  QDialog::accept();
}

}  // namespace vorn::app
