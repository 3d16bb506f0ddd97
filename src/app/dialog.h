#pragma once
// The framework the windows are written against: CDialog with its data exchange, the
// controls it binds (CButton, CProgressCtrl) and the system menu. Each window system gives
// it a dialog host (app/dialog_host.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "res/dialog_template.h"
#include "runtime/window_message.h"

namespace vorn::app {

class DialogHost;

// A progress bar with the range and position rules of the platform the design comes from.
class CProgressCtrl {
 public:
  // The bar is control id of host's window; a null host unbinds it.
  void Attach(DialogHost* host, int id = 0);
  bool IsBound() const { return m_pHost != nullptr; }

  void SetRange32(std::int32_t lower, std::int32_t upper);
  // The position is kept within the range: a value past the end shows a full bar.
  void SetPos(std::int32_t position);
  std::int32_t GetPos() const { return m_Pos; }
  std::int32_t Lower() const { return m_Lower; }
  std::int32_t Upper() const { return m_Upper; }

 private:
  void Show();

  DialogHost* m_pHost = nullptr;
  int m_nID = 0;
  std::int32_t m_Lower = 0;
  std::int32_t m_Upper = 100;
  std::int32_t m_Pos = 0;
};

// The main window's system menu: the items an application adds, and the platform's own where
// the window system has no menu of its own. The items carry the system command numbers.
inline constexpr platform::UINT SC_CLOSE = 0xF060;
// An application's system command: a multiple of 16 below the platform's own at 0xF000.
inline constexpr platform::UINT IDM_ABOUTBOX = 0x0010;

struct SystemMenuItem {
  bool separator = false;
  platform::UINT command = 0;
  std::string text;
};

class SystemMenu {
 public:
  // The platform's own items of a dialog without minimise and maximise boxes.
  SystemMenu();

  void AppendSeparator();
  void AppendString(platform::UINT command, const std::string& text);
  const std::vector<SystemMenuItem>& Items() const { return m_Items; }

 private:
  std::vector<SystemMenuItem> m_Items;
};

// A separator and the About item at the end; nothing when the item's text is empty.
void AddAboutItem(SystemMenu& menu, const std::string& text);

class CDialog;

// Moves member values between a dialog object and its window's controls, one control by id.
class CDataExchange {
 public:
  CDataExchange(CDialog& dialog, bool saveAndValidate)
      : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}

  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls to members
};

// A button bound to its control; used for nothing but the binding.
struct CButton {
  int m_nID = 0;  // 0 while unbound
};

void DDX_Control(CDataExchange* pDX, int id, CButton& button);
void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& progress);
// An edit box's text. A text taken back as it was shown comes back as the very bytes it was
// given, also when they are not valid UTF-8; an edited one comes back in UTF-8.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// A combo box: towards the control, the first item in the shown order that begins with the
// text, case ignored, is selected, else the text stands in the edit field; back, the edit
// field's text exactly, byte for byte when it is as it was shown (as DDX_Text).
void DDX_CBString(CDataExchange* pDX, int id, std::string& value);
// The index of the checked button in the radio group that begins with id; -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, std::int32_t& value);

// A dialog bound to a numbered template. The object lives as long as its creator wants; its
// window exists only between Create (or the start of DoModal) and DestroyWindow (or the end
// of DoModal), and only then does it have a handle that messages can be posted to.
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
