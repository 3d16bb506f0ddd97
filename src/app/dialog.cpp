// The framework the windows are written against: CDialog, its data exchange and controls.
#include "app/dialog.h"

#include <algorithm>
#include <cstdlib>

#include "app/dialog_host.h"
#include "res/resource_ids.h"

namespace vorn::app {

namespace {

// Borrowed, not owned: AfxSetMainWnd alone changes it, and ending a window does not reset it.
CDialog* g_pMainWnd = nullptr;

const res::DialogTemplate& TemplateOrDie(int id) {
  const res::DialogTemplate* tmpl = res::FindDialogTemplate(id);
  if (!tmpl) std::abort();  // a window without its template is a build fault
  return *tmpl;
}

}  // namespace

CDialog* AfxGetMainWnd() {
  return g_pMainWnd;
}

void AfxSetMainWnd(CDialog* window) {
  g_pMainWnd = window;
}

CDialog::CDialog(int templateId) : m_Template(TemplateOrDie(templateId)) {}

// Destroys the window if one is still there. The derived part of the object is gone by now, so an
// OnDestroy it defines is not reached from here; a class that relies on its own must have the
// window destroyed earlier.
CDialog::~CDialog() {
  DestroyWindow();
}

void CDialog::MakeWindow() {
  CDialog* main = AfxGetMainWnd();
  // The main window gets no owner, nor does a dialog made before a main window is set.
  DialogHost* owner = (main && main != this) ? main->Host() : nullptr;
  // -1 stands for no result yet, so a dialog shown again does not return its earlier result.
  m_nModalResult = -1;
  m_pHost = MakeDialogHost(*this, m_Template, owner);
  m_hWnd = m_pHost->Handle();
}

void CDialog::InitWindow() {
  m_FocusFirstTabStop = OnInitDialog();
}

int CDialog::DoModal() {
  MakeWindow();
  m_pHost->RunModal();
  // Taken before DestroyWindow, whose OnDestroy could still change it. A run that ended without
  // EndDialog leaves -1 and counts as Cancel.
  int result = m_nModalResult == -1 ? res::IDCANCEL : m_nModalResult;
  DestroyWindow();
  return result;
}

void CDialog::Create() {
  MakeWindow();
  m_pHost->Create();
}

void CDialog::DestroyWindow() {
  if (!m_pHost) return;
  // Called while the host still exists, so a handler can read the controls. A second DestroyWindow
  // finds no host and does nothing.
  OnDestroy();
  m_hWnd = platform::kNoWindow;
  m_pHost.reset();
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_pHost) m_pHost->End(result);
}

// False only without a window; the exchange itself reports no failure.
bool CDialog::UpdateData(bool saveAndValidate) {
  if (!m_pHost) return false;
  CDataExchange dx(*this, saveAndValidate);
  DoDataExchange(&dx);
  return true;
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (m_pHost) m_pHost->SetControlText(id, text);
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // The members must be filled before the window and its controls go.
  if (!UpdateData(true)) return;
  EndDialog(res::IDOK);
}

void CDialog::OnCancel() {
  EndDialog(res::IDCANCEL);
}

void CDialog::OnCommand(int id) {
  if (id == res::IDOK) OnOK();
  if (id == res::IDCANCEL) OnCancel();
}

void CDialog::OnPostedMessage(platform::UINT, platform::WPARAM, platform::LPARAM) {}

void CDialog::OnContextMenu(int, int) {}

void CDialog::OnSysCommand(platform::UINT, platform::LPARAM) {}

void CDialog::OnDestroy() {}

void DDX_Control(CDataExchange* pDX, int id, CButton& button) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  // Binds once, on the first exchange in either direction that finds the control; until then the
  // id stays 0.
  if (button.m_nID == 0 && host && host->HasControl(id)) button.m_nID = id;
}

void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& progress) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  if (!progress.IsBound()) progress.Attach(host && host->HasControl(id) ? host : nullptr, id);
}

// Without a host, or when the control yields no text, value keeps what it had.
void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  if (!host) return;
  if (!pDX->m_bSaveAndValidate) {
    host->SetEditText(id, value);
  } else if (std::optional<std::string> text = host->EditText(id)) {
    value = std::move(*text);
  }
}

void DDX_CBString(CDataExchange* pDX, int id, std::string& value) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  if (!host) return;
  if (!pDX->m_bSaveAndValidate) {
    host->SelectComboPrefix(id, value);
  } else if (std::optional<std::string> text = host->ComboText(id)) {
    value = std::move(*text);
  }
}

void DDX_Radio(CDataExchange* pDX, int id, std::int32_t& value) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  if (!host) return;
  if (!pDX->m_bSaveAndValidate) {
    host->SetRadioIndex(id, value);
  } else if (std::optional<std::int32_t> index = host->RadioIndex(id)) {
    value = *index;
  }
}

void CProgressCtrl::Attach(DialogHost* host, int id) {
  m_pHost = host;
  m_nID = id;
  // Shows at once what was set before the binding.
  Show();
}

void CProgressCtrl::SetRange32(std::int32_t lower, std::int32_t upper) {
  m_Lower = lower;
  m_Upper = upper;
  // std::clamp needs an upper bound not below the lower. With a range of 10 to 5 both bounds
  // become 10, so a position of 7 moves to 10.
  m_Pos = std::clamp(m_Pos, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::SetPos(std::int32_t position) {
  m_Pos = std::clamp(position, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::Show() {
  if (m_pHost) m_pHost->SetProgress(m_nID, m_Lower, m_Upper, m_Pos);
}

SystemMenu::SystemMenu() {
  AppendString(SC_CLOSE, "Close");
}

void SystemMenu::AppendSeparator() {
  m_Items.push_back({true, 0, {}});
}

void SystemMenu::AppendString(platform::UINT command, const std::string& text) {
  m_Items.push_back({false, command, text});
}

void AddAboutItem(SystemMenu& menu, const std::string& text) {
  // No text means no separator either, so the menu does not end in a stray line.
  if (text.empty()) return;
  menu.AppendSeparator();
  menu.AppendString(IDM_ABOUTBOX, text);
}

}  // namespace vorn::app
