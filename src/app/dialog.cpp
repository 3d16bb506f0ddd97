#include "app/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>

#include "app/data_exchange.h"
#include "app/dialog_window.h"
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
  QWidget* owner = (main && main != this) ? main->Window() : nullptr;
  m_nModalResult = -1;
  m_pWindow = std::make_unique<DialogWindow>(*this, m_Template, owner);
  m_hWnd = platform::RegisterWindow(*m_pWindow);
  m_FocusFirstTabStop = OnInitDialog();
}

int CDialog::DoModal() {
  MakeWindow();
  // A dialog that ended during its initialisation is not shown.
  if (m_nModalResult == -1) m_pWindow->exec();
  int result = m_nModalResult == -1 ? res::IDCANCEL : m_nModalResult;
  DestroyWindow();
  return result;
}

void CDialog::Create() {
  MakeWindow();
  m_pWindow->show();
}

void CDialog::DestroyWindow() {
  if (!m_pWindow) return;
  OnDestroy();
  platform::UnregisterWindow(m_hWnd);
  m_hWnd = platform::kNoWindow;
  m_pWindow.reset();
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_pWindow) m_pWindow->done(result);
}

bool CDialog::UpdateData(bool saveAndValidate) {
  if (!m_pWindow) return false;
  CDataExchange dx(*this, saveAndValidate);
  DoDataExchange(&dx);
  return true;
}

QWidget* CDialog::GetDlgItem(int id) const {
  return m_pWindow ? m_pWindow->Control(id) : nullptr;
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  QWidget* control = GetDlgItem(id);
  QString value = QString::fromStdString(text);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(value);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
  if (auto* label = qobject_cast<QLabel*>(control)) label->setText(value);
  if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(value);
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

void CDialog::OnContextMenu(const QPoint&) {}

void CDialog::OnDestroy() {}

}  // namespace vorn::app
