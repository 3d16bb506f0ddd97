// The Port Setting dialog.
#include "app/set_port_dlg.h"

#include "app/dialog.h"
#include "app/dialog_host.h"
#include "res/resource_ids.h"

namespace vorn::app {

CSetPortDlg::CSetPortDlg() : CDialog(res::IDD_SETPORT) {}

bool CSetPortDlg::OnInitDialog() {
  if (DialogHost* host = Host()) {
    for (const platform::SystemSerialPort& port : m_PresentPorts) {
      host->AddComboItem(res::IDC_PORT, port.name, port.friendlyName);
    }
  }
  return CDialog::OnInitDialog();
}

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

void FillSetPortDlg(CSetPortDlg& dlg, const PortSettings& settings) {
  dlg.m_PortText = settings.m_PortText;
  dlg.m_SpeedText = settings.m_SpeedText;
  dlg.m_StopBitsText = settings.m_StopBitsText;
  dlg.m_ParityText = settings.m_ParityText;
  dlg.m_DataBitsText = settings.m_DataBitsText;
  dlg.m_Echo = settings.m_Echo;
  dlg.m_FlowControl = settings.m_FlowControl;
}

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
