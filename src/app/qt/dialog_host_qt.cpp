// The dialog host over Qt Widgets.
#include "app/qt/dialog_host_qt.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "app/dialog.h"
#include "app/object_names.h"
#include "app/qt/qt_host.h"
#include "app/qt/wake_spin.h"
#include "res/resource_ids.h"

namespace vorn::app {

namespace {

// A control remembers the text it was given and the bytes that text came from, so that a
// text the user left as it was goes back byte for byte, also when it is not valid UTF-8 and
// the control can only show a stand-in for some of its bytes.
constexpr const char* kShownText = "vornShownText";
constexpr const char* kShownBytes = "vornShownBytes";

void RememberShown(QWidget& control, const QString& shown, const std::string& bytes) {
  control.setProperty(kShownText, shown);
  control.setProperty(kShownBytes, QByteArray::fromStdString(bytes));
}

std::string TakenBack(const QWidget& control, const QString& current) {
  QVariant shown = control.property(kShownText);
  if (shown.isValid() && shown.toString() == current) {
    return control.property(kShownBytes).toByteArray().toStdString();
  }
  return current.toStdString();
}

// The first item in the shown order that begins with text, case ignored; -1 when none does.
// An empty text selects nothing, as on Windows: else OK would save the first item for it.
int FindItemStartingWith(const QComboBox& combo, const std::string& text) {
  if (text.empty()) return -1;
  QString prefix = QString::fromStdString(text);
  for (int i = 0; i < combo.count(); ++i) {
    if (combo.itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

class QtDialogHost final : public DialogHost {
 public:
  QtDialogHost(CDialog& dialog, const res::DialogTemplate& tmpl, QWidget* owner)
      : dialog_(dialog), window_(dialog, tmpl, owner), handle_(platform::RegisterWindow(window_)) {}
  ~QtDialogHost() override { platform::UnregisterWindow(handle_); }

  DialogWindow& Window() { return window_; }

  void RunModal() override {
    dialog_.InitWindow();
    if (dialog_.ModalResult() == -1) window_.exec();
  }
  void Create() override {
    dialog_.InitWindow();
    window_.show();
  }
  void End(int result) override { window_.done(result); }
  void Close() override { window_.close(); }
  platform::HWND Handle() const override { return handle_; }

  bool HasControl(int id) const override { return window_.Control(id) != nullptr; }

  void SetControlText(int id, const std::string& text) override {
    QWidget* control = window_.Control(id);
    QString value = QString::fromStdString(text);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(value);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(value);
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(value);
  }

  void SetEditText(int id, const std::string& text) override {
    auto* edit = Of<QLineEdit>(id);
    if (!edit) return;
    edit->setText(QString::fromStdString(text));
    RememberShown(*edit, edit->text(), text);
  }

  std::optional<std::string> EditText(int id) const override {
    auto* edit = Of<QLineEdit>(id);
    if (!edit) return std::nullopt;
    return TakenBack(*edit, edit->text());
  }

  void SelectComboPrefix(int id, const std::string& text) override {
    auto* combo = Of<QComboBox>(id);
    if (!combo) return;
    int index = FindItemStartingWith(*combo, text);
    combo->setCurrentIndex(index);
    if (index < 0) combo->setEditText(QString::fromStdString(text));
    // A selected item goes back whole, as the list holds it.
    RememberShown(*combo, combo->currentText(),
                  index < 0 ? text : combo->currentText().toStdString());
  }

  void AddComboItem(int id, const std::string& text, const std::string& label) override {
    auto* combo = Of<QComboBox>(id);
    if (!combo) return;
    const int at = combo->count();
    combo->insertItem(at, QString::fromStdString(text));
    if (!label.empty()) combo->setItemData(at, QString::fromStdString(label), Qt::ToolTipRole);
    combo->setCurrentIndex(-1);
  }

  std::optional<std::string> ComboText(int id) const override {
    auto* combo = Of<QComboBox>(id);
    if (!combo) return std::nullopt;
    return TakenBack(*combo, combo->currentText());
  }

  void SetRadioIndex(int firstId, std::int32_t index) override {
    const std::vector<QAbstractButton*>* buttons = RadioGroup(firstId);
    if (!buttons) return;
    // An exclusive group would keep one button checked; checking none needs it open briefly.
    QButtonGroup* group = buttons->front()->group();
    if (group) group->setExclusive(false);
    for (std::size_t i = 0; i < buttons->size(); ++i) {
      (*buttons)[i]->setChecked(static_cast<std::int32_t>(i) == index);
    }
    if (group) group->setExclusive(true);
  }

  std::optional<std::int32_t> RadioIndex(int firstId) const override {
    const std::vector<QAbstractButton*>* buttons = RadioGroup(firstId);
    if (!buttons) return std::nullopt;
    std::int32_t index = -1;
    for (std::size_t i = 0; i < buttons->size(); ++i) {
      if ((*buttons)[i]->isChecked()) index = static_cast<std::int32_t>(i);
    }
    return index;
  }

  void SetProgress(int id, std::int32_t lower, std::int32_t upper, std::int32_t position) override {
    auto* bar = Of<QProgressBar>(id);
    if (!bar) return;
    // Qt draws an empty range as a busy indicator; here it is an empty bar.
    if (upper <= lower) {
      bar->setRange(0, 1);
      bar->setValue(0);
      return;
    }
    bar->setRange(lower, upper);
    bar->setValue(position);
  }

  void SetIcon(int) override { window_.setWindowIcon(AppIcon()); }

  // The window manager owns the title bar here: the menu is the window's context menu.
  void AddSystemMenuItems(const SystemMenu&) override {}
  std::optional<platform::UINT> TrackSystemMenu(const SystemMenu& menu, int x, int y) override {
    return TrackSystemMenuQt(menu, &window_, QPoint(x, y));
  }

 private:
  template <class Widget>
  Widget* Of(int id) const {
    return qobject_cast<Widget*>(window_.Control(id));
  }

  const std::vector<QAbstractButton*>* RadioGroup(int firstId) const {
    auto it = window_.Controls().radioGroups.find(firstId);
    return it == window_.Controls().radioGroups.end() ? nullptr : &it->second;
  }

  CDialog& dialog_;
  DialogWindow window_;
  platform::HWND handle_;
};

}  // namespace

std::unique_ptr<DialogHost> MakeDialogHost(CDialog& dialog, const res::DialogTemplate& tmpl,
                                           DialogHost* owner) {
  QWidget* parent = owner ? &static_cast<QtDialogHost*>(owner)->Window() : nullptr;
  return std::make_unique<QtDialogHost>(dialog, tmpl, parent);
}

DialogWindow* QtWindow(const CDialog& dialog) {
  auto* host = static_cast<QtDialogHost*>(dialog.Host());
  return host ? &host->Window() : nullptr;
}

QWidget* QtControl(const CDialog& dialog, int id) {
  DialogWindow* window = QtWindow(dialog);
  return window ? window->Control(id) : nullptr;
}

namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent final : public QEvent {
 public:
  PostedMessageEvent(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam)
      : QEvent(kPostedMessage), message_(message), wParam_(wParam), lParam_(lParam) {}

  platform::UINT message_;
  platform::WPARAM wParam_;
  platform::LPARAM lParam_;
};

}  // namespace

DialogWindow::DialogWindow(CDialog& owner, const res::DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      owner_(owner),
      controls_(BuildFromTemplate(*this, tmpl)) {
  setObjectName(app::DialogObjectName(tmpl.id));
  for (auto [id, control] : controls_.byId) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      connect(button, &QPushButton::clicked, this, [this, id = id] { owner_.OnCommand(id); });
    }
  }
}

void DialogWindow::Post(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  QCoreApplication::postEvent(this, new PostedMessageEvent(message, wParam, lParam));
  ProcessWakeSpin().NotePosted();  // the user-interface thread may be spinning for it
}

QWidget* DialogWindow::Control(int id) const {
  auto it = controls_.byId.find(id);
  return it == controls_.byId.end() ? nullptr : it->second;
}

void DialogWindow::reject() {
  owner_.OnCancel();
}

bool DialogWindow::event(QEvent* event) {
  if (event->type() == kPostedMessage) {
    auto* posted = static_cast<PostedMessageEvent*>(event);
    owner_.OnPostedMessage(posted->message_, posted->wParam_, posted->lParam_);
    return true;
  }
  return QDialog::event(event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    OnEnter();
    return;
  }
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    owner_.OnContextMenu(corner.x(), corner.y());
    return;
  }
  QDialog::keyPressEvent(event);
}

// Enter presses the push button that has the focus, else the default button; with neither
// it is the command IDOK, also when the dialog has no such control.
void DialogWindow::OnEnter() {
  auto* focused = qobject_cast<QPushButton*>(focusWidget());
  if (focused && focused->isEnabled()) {
    focused->click();
    return;
  }
  for (auto [id, control] : controls_.byId) {
    auto* button = qobject_cast<QPushButton*>(control);
    if (button && button->property("templateDefault").toBool()) {
      if (button->isEnabled()) button->click();
      return;
    }
  }
  owner_.OnCommand(res::IDOK);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
  owner_.OnContextMenu(event->globalPos().x(), event->globalPos().y());
}

void DialogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The focus goes to the first tab stop when the window first shows.
  if (!focusSet_ && controls_.firstTabStop && owner_.FocusFirstTabStop()) {
    controls_.firstTabStop->setFocus(Qt::OtherFocusReason);
  }
  focusSet_ = true;
}

}  // namespace vorn::app
