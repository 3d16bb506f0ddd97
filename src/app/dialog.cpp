#include "app/dialog.h"

#include <cstdlib>

#include "app/data_exchange.h"
#include "app/dialog_host.h"
#include "res/resource_ids.h"

namespace vorn::app {
namespace {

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

CDialog::~CDialog() {
  DestroyWindow();
}

void CDialog::MakeWindow() {
  CDialog* main = AfxGetMainWnd();
  DialogHost* owner = (main && main != this) ? main->Host() : nullptr;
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
  OnDestroy();
  m_hWnd = platform::kNoWindow;
  m_pHost.reset();
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_pHost) m_pHost->End(result);
}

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

}  // namespace vorn::app
