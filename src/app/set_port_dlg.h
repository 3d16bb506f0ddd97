#pragma once
// The Port Setting dialog: shows the seven persisted settings and hands back what the user
// chose, checking nothing; interpreting the values is left to the settings and the port.

#include <cstdint>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "os/serial_device.h"
#include "settings/port_settings.h"

namespace vorn::app {

class CSetPortDlg : public CDialog {
 public:
  CSetPortDlg();

  void DoDataExchange(CDataExchange* pDX) override;
  // The present ports go into the Port list before the members are shown.
  bool OnInitDialog() override;

  std::string m_PortText;
  std::string m_SpeedText;
  std::string m_StopBitsText;
  std::string m_ParityText;
  std::string m_DataBitsText;
  std::int32_t m_Echo = -1;         // -1: no button checked
  std::int32_t m_FlowControl = -1;  // -1: no button checked
  // The serial ports present as the dialog opens, added to the Port list after Com1 to Com4.
  std::vector<platform::SystemSerialPort> m_PresentPorts;
};

// The seven persisted settings into the dialog's members of the same names, and back after
// OK; the derived port number and speed are not touched.
void FillSetPortDlg(CSetPortDlg& dlg, const PortSettings& settings);
void TakeSetPortDlg(const CSetPortDlg& dlg, PortSettings& settings);

}  // namespace vorn::app
