#pragma once
// A dialog bound to a numbered template. The object lives as long as its creator wants; its
// window exists only between Create (or the start of DoModal) and DestroyWindow (or the end
// of DoModal), and only then does it have a handle that messages can be posted to.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window_message.h"
#include "res/dialog_template.h"

namespace vorn::app {

class CDataExchange;
class DialogHost;

class CDialog {
 public:
  explicit CDialog(int templateId);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally, owned by the main window: res::IDOK or res::IDCANCEL.
  int DoModal();
  // Makes and initialises the window and shows it without a modal run.
  void Create();
  void DestroyWindow();
  // Ends the run with result; the window stays until the run has returned.
  void EndDialog(int result);
  // False moves the members into the controls, true the controls into the members.
  bool UpdateData(bool saveAndValidate = true);

  void SetDlgItemText(int id, const std::string& text);

  // The window while it exists, else null.
  DialogHost* Host() const { return m_pHost.get(); }
  platform::HWND GetSafeHwnd() const { return m_hWnd; }
  // -1 while the modal run goes on, else the result it ends with.
  int ModalResult() const { return m_nModalResult; }

  // Called by the window once its controls exist, before it shows.
  void InitWindow();

  // Called by the window.
  virtual bool OnInitDialog();  // true: the first tab stop gets the focus
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnCommand(int id);  // a push button was clicked, or Enter meant IDOK
  virtual void OnPostedMessage(platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam);
  // The user asked for the window's menu at (x, y) on the screen.
  virtual void OnContextMenu(int x, int y);
  // A command of the system menu.
  virtual void OnSysCommand(platform::UINT nID, platform::LPARAM lParam);
  virtual void OnDestroy();  // the window is about to go
  bool FocusFirstTabStop() const { return m_FocusFirstTabStop; }

 private:
  void MakeWindow();

  const res::DialogTemplate& m_Template;
  std::unique_ptr<DialogHost> m_pHost;
  platform::HWND m_hWnd = platform::kNoWindow;
  int m_nModalResult = -1;
  bool m_FocusFirstTabStop = true;
};

// The application's main window, owner of every other dialog and message box.
CDialog* AfxGetMainWnd();
void AfxSetMainWnd(CDialog* window);

}  // namespace vorn::app
