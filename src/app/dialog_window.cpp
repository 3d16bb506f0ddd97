/*
 * Turns Qt's events for one template-built dialog into calls on its CDialog: clicks become
 * OnCommand, closing becomes OnCancel. A message given to Post waits in Qt's queue as a custom
 * event until event() unwraps it for OnPostedMessage. The window holds only a reference to its
 * owner, which must outlive it.
 */
#include "app/dialog_window.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "app/dialog.h"
#include "app/object_names.h"
#include "platform/wake_spin.h"
#include "res/resource_ids.h"

namespace vorn::app {
namespace {

// Registered at run time, so no other registered event shares the number; the cast in event()
// relies on that.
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
      // The id is copied into the lambda, since the loop's binding is gone by the time a click
      // arrives.
      connect(button, &QPushButton::clicked, this, [this, id = id] { owner_.OnCommand(id); });
    }
  }
}

// Qt's queue takes ownership of the event, hence new. It is queued before the spin is told, so a
// thread that stops spinning finds it there.
void DialogWindow::Post(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  QCoreApplication::postEvent(this, new PostedMessageEvent(message, wParam, lParam));
  platform::ProcessWakeSpin().NotePosted();  // the user-interface thread may be spinning for it
}

QWidget* DialogWindow::Control(int id) const {
  auto it = controls_.byId.find(id);
  return it == controls_.byId.end() ? nullptr : it->second;
}

// Escape and the close box both come here. The base reject() is not called, so the window stays
// open unless OnCancel ends it.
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
  // Keypad Enter carries KeypadModifier and so counts as plain; Ctrl+Enter goes on to QDialog.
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
      // A disabled default button still uses up the key: IDOK is not sent instead.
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
  // Set even when the owner declines, so a later show leaves the focus where it is.
  focusSet_ = true;
}

}  // namespace vorn::app
