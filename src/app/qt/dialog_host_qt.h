#pragma once
// The dialog host over Qt Widgets, and the ways to its widgets for the Qt-side code and the
// tests.

#include <QDialog>
#include <QWidget>

#include "app/dialog_host.h"
#include "app/qt/template_builder.h"
#include "runtime/window_message.h"

namespace vorn::app {

class DialogWindow;

// The dialog's window while it exists, else null.
DialogWindow* QtWindow(const CDialog& dialog);
// The control with this id; null when there is none or no window.
QWidget* QtControl(const CDialog& dialog, int id);

// The window of a dialog while it exists: built from the dialog's template, it receives the
// messages posted to its handle as Qt events and hands everything to its CDialog.
class CDialog;

class DialogWindow final : public QDialog, public platform::MessageSink {
 public:
  DialogWindow(CDialog& owner, const res::DialogTemplate& tmpl, QWidget* parent);

  // Any thread: queues the message as an event to this window. Qt drops the events of a
  // window that has been deleted.
  void Post(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

  const BuiltControls& Controls() const { return controls_; }
  QWidget* Control(int id) const;

  // Esc and the close box come here: the dialog's OnCancel decides.
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnEnter();

  CDialog& owner_;
  BuiltControls controls_;
  bool focusSet_ = false;
};

}  // namespace vorn::app
