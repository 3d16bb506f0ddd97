#include "app/set_port_dlg.h"

#include "app/data_exchange.h"
#include "res/resource_ids.h"

namespace vorn::app {

CSetPortDlg::CSetPortDlg() : CDialog(res::IDD_SETPORT) {}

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

}  // namespace vorn::app
