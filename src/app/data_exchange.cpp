/*
 * Implements the exchange functions that a dialog's DoDataExchange calls, one per control. The
 * direction flag in CDataExchange decides whether a value goes to the control or comes back.
 * Without a host the value functions do nothing, and a member keeps its value when the host
 * returns none.
 */
#include "app/data_exchange.h"

#include "app/dialog.h"
#include "app/dialog_host.h"

namespace vorn::app {

void DDX_Control(CDataExchange* pDX, int id, CButton& button) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  // Binds once: later exchanges keep the id, and a missing control leaves it 0.
  if (button.m_nID == 0 && host && host->HasControl(id)) button.m_nID = id;
}

void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& progress) {
  DialogHost* host = pDX->m_pDlgWnd->Host();
  if (!progress.IsBound()) progress.Attach(host && host->HasControl(id) ? host : nullptr, id);
}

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

}  // namespace vorn::app
