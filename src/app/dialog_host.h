#pragma once
// The window system's side of a dialog: one window built from a template, its controls and
// its run. CDialog and the data exchange talk to the window only through this; each window
// system has one implementation, chosen by the build.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "res/dialog_template.h"
#include "runtime/window_message.h"

namespace vorn::app {

class CDialog;
class SystemMenu;

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Makes the window's controls, has the dialog initialise them (CDialog::InitWindow) and
  // runs the window modally until End. A dialog ended during its initialisation is not shown.
  virtual void RunModal() = 0;
  // The same, without the modal run: the window shows and this returns.
  virtual void Create() = 0;
  // Ends the modal run (or hides a window shown without one).
  virtual void End(int result) = 0;
  // As the close box: the dialog's OnCancel decides.
  virtual void Close() = 0;
  // The handle posted messages reach the dialog's OnPostedMessage through.
  virtual platform::HWND Handle() const = 0;

  virtual bool HasControl(int id) const = 0;
  // The text of a button, label, edit box or a combo box's edit field.
  virtual void SetControlText(int id, const std::string& text) = 0;
  // An edit box's text; none when id is no edit box. A text taken back as it was shown
  // comes back as the very bytes it was given.
  virtual void SetEditText(int id, const std::string& text) = 0;
  virtual std::optional<std::string> EditText(int id) const = 0;
  // A combo box: the first item in the shown order that begins with text, case ignored, is
  // selected, else text stands in the edit field. Back: the edit field's text.
  virtual void SelectComboPrefix(int id, const std::string& text) = 0;
  virtual std::optional<std::string> ComboText(int id) const = 0;
  // One more item at the end of a combo box's list, after the template's items also when
  // the list is sorted (the present ports follow Com1 to Com4). The
  // item is text, which is what choosing it puts in the edit field; label, when the
  // platform's combo box can show it beside the item without changing that, describes it.
  virtual void AddComboItem(int id, const std::string& text, const std::string& label) = 0;
  // The radio group that begins with firstId: the checked button's index, -1 for none; none
  // when there is no such group.
  virtual void SetRadioIndex(int firstId, std::int32_t index) = 0;
  virtual std::optional<std::int32_t> RadioIndex(int firstId) const = 0;
  virtual void SetProgress(int id, std::int32_t lower, std::int32_t upper,
                           std::int32_t position) = 0;
  // The window's icon: an icon resource of the program.
  virtual void SetIcon(int iconId) = 0;

  // The items an application adds to the window's system menu; a chosen one comes to the
  // dialog's OnSysCommand.
  virtual void AddSystemMenuItems(const SystemMenu& menu) = 0;
  // Where the window system has no menu of its own, the dialog shows it on request.
  virtual std::optional<platform::UINT> TrackSystemMenu(const SystemMenu& menu, int x, int y) = 0;
};

// The window of dialog, built from tmpl and owned by owner's window (none: a top window).
// The window reports to the dialog's On... members.
std::unique_ptr<DialogHost> MakeDialogHost(CDialog& dialog, const res::DialogTemplate& tmpl,
                                           DialogHost* owner);

}  // namespace vorn::app
