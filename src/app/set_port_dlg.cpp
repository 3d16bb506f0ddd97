// The Port Setting dialog.
#include "app/set_port_dlg.h"

#include "app/dialog.h"
#include "app/dialog_host.h"
#include "res/resource_ids.h"

namespace vorn::app {

namespace {

// COM1 to COM4 in any case: the template's list has them already.
bool IsListedComName(const std::string& name) {
  // The length test comes first, so name[3] is read only when it exists. It also lets COM10
  // through to be added: five characters, not a listed name.
  if (name.size() != 4 || name[3] < '1' || name[3] > '4') return false;
  // Folds ASCII letters only, whatever the locale: 'C' is 67, and 67 + 32 is 99, 'c'.
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(name[0]) == 'c' && lower(name[1]) == 'o' && lower(name[2]) == 'm';
}

}  // namespace

CSetPortDlg::CSetPortDlg() : CDialog(res::IDD_SETPORT) {}

bool CSetPortDlg::OnInitDialog() {
  // Without a host there is no list to fill, but the base class's initialisation below still runs.
  if (DialogHost* host = Host()) {
    for (const platform::SystemSerialPort& port : m_PresentPorts) {
      if (IsListedComName(port.name)) continue;  // Windows' COM1 is the list's Com1
      host->AddComboItem(res::IDC_PORT, port.name, port.friendlyName);
    }
  }
  return CDialog::OnInitDialog();
}

// One body serves both directions, with pDX deciding whether members go to the controls or come
// back. Each radio group is named by its first button.
void CSetPortDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBString(pDX, res::IDC_PORT, m_PortText);
  DDX_CBString(pDX, res::IDC_SPEED, m_SpeedText);
  DDX_CBString(pDX, res::IDC_STOPBITS, m_StopBitsText);
  DDX_CBString(pDX, res::IDC_PARITY, m_ParityText);
  DDX_CBString(pDX, res::IDC_DATABITS, m_DataBitsText);
  DDX_Radio(pDX, res::IDC_ECHO_OFF, m_Echo);
  DDX_Radio(pDX, res::IDC_FLOW_NONE, m_FlowControl);
}

// Called before DoModal, so the dialog opens on the current settings. A new setting needs a line
// here, in TakeSetPortDlg and in DoDataExchange.
void FillSetPortDlg(CSetPortDlg& dlg, const PortSettings& settings) {
  dlg.m_PortText = settings.m_PortText;
  dlg.m_SpeedText = settings.m_SpeedText;
  dlg.m_StopBitsText = settings.m_StopBitsText;
  dlg.m_ParityText = settings.m_ParityText;
  dlg.m_DataBitsText = settings.m_DataBitsText;
  dlg.m_Echo = settings.m_Echo;
  dlg.m_FlowControl = settings.m_FlowControl;
}

// OnPortSetting calls this only after OK, so Cancel leaves the settings as they were. It then
// saves them and runs DeriveSettings.
void TakeSetPortDlg(const CSetPortDlg& dlg, PortSettings& settings) {
  settings.m_PortText = dlg.m_PortText;
  settings.m_SpeedText = dlg.m_SpeedText;
  settings.m_StopBitsText = dlg.m_StopBitsText;
  settings.m_ParityText = dlg.m_ParityText;
  settings.m_DataBitsText = dlg.m_DataBitsText;
  settings.m_Echo = dlg.m_Echo;
  settings.m_FlowControl = dlg.m_FlowControl;
}

}  // namespace vorn::app
