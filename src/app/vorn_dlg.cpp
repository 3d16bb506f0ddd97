#include "app/vorn_dlg.h"

#include <cstdio>

#include "app/about_dlg.h"
#include "app/dialog_host.h"
#include "messages.h"
#include "platform/message_box.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "serial/open_failure_text.h"

namespace vorn::app {

CVornDlg::CVornDlg() : CVornDlg(platform::SystemSerialDriver(), platform::DefaultThreadStarter()) {}

CVornDlg::CVornDlg(platform::SerialDriver& driver, platform::ThreadStarter& starter)
    : CDialog(res::IDD_VORN_DIALOG),
      m_Port(driver, starter),
      m_Download(m_Port),
      m_hIcon(res::IDR_MAINFRAME) {}

bool CVornDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AddAboutItem(m_SystemMenu, res::LoadString(res::IDS_ABOUTBOX));
  Host()->AddSystemMenuItems(m_SystemMenu);
  Host()->SetIcon(m_hIcon);
  LoadSettings(m_Settings);
  g_hMainWnd = GetSafeHwnd();
  OpenPort();
  m_Download.m_State.m_BytesSent = 0;
  ShowStatus();
  return true;
}

void CVornDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, res::IDC_DOWNLOAD, m_DownloadButton);
  DDX_Text(pDX, res::IDC_STATUS, m_Status);
}

void CVornDlg::OnCommand(int id) {
  switch (id) {
    case res::IDC_PORT_SETTING:
      OnPortSetting();
      break;
    case res::IDC_INITIATE_PORT:
      OnInitiatePort();
      break;
    case res::IDC_DOWNLOAD:
      OnDownload();
      break;
    default:
      CDialog::OnCommand(id);
  }
}

void CVornDlg::OnPostedMessage(platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam) {
  if (message == WM_COMM_RXCHAR) OnCommRxChar(wParam, lParam);
  if (message == WM_COMM_LINE_LOST) OnCommLineLost(wParam, lParam);
}

std::intptr_t CVornDlg::OnCommRxChar(platform::WPARAM wParam, platform::LPARAM lParam) {
  if (m_HandlingRx) return m_Download.OnCommRxChar(wParam, lParam);  // only marks more due
  m_HandlingRx = true;
  std::intptr_t result = m_Download.OnCommRxChar(wParam, lParam);
  m_HandlingRx = false;
  if (m_LineLostDue) {
    m_LineLostDue = false;
    OnCommLineLost(wParam, 0);
  }
  return result;
}

std::intptr_t CVornDlg::OnCommLineLost(platform::WPARAM wParam, platform::LPARAM) {
  // Inside a box of the request handling, the rest of its batch still goes first.
  if (m_HandlingRx) {
    m_LineLostDue = true;
    return 0;
  }
  if (m_Connected != 1 || !m_Port.IsOpen()) return 0;  // disconnected by hand meanwhile
  // The bytes that came before the line went: the end request may be among them.
  OnCommRxChar(wParam, 0);
  if (m_Connected != 1 || !m_Port.IsOpen()) return 0;

  const std::string portName = m_Port.PortName();
  m_Connected = 0;
  m_Port.Close();  // the next Connect opens the device anew
  ShowStatus();
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
  std::string text = "Lost the connection to " + portName + ".";
  // How far a running download got: the file's bytes served, each counted once.
  if (m_Download.m_State.m_Downloading == 1) {
    text += "\nThe download stopped at " + std::to_string(m_Download.Served().Covered()) + " of " +
            std::to_string(m_Download.m_State.m_FileSize) + " bytes.";
  }
  platform::AfxMessageBox(text);
  return 0;
}

void CVornDlg::OnContextMenu(int x, int y) {
  std::optional<platform::UINT> command = Host()->TrackSystemMenu(m_SystemMenu, x, y);
  if (command) OnSysCommand(*command, 0);
}

void CVornDlg::OnSysCommand(platform::UINT nID, platform::LPARAM) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  // The platform's own commands; of them only Close is offered here.
  if ((nID & 0xFFF0) == SC_CLOSE && Host()) Host()->Close();
}

void CVornDlg::OpenPort() {
  if (m_Settings.m_PortNumber == 0) {
    platform::AfxMessageBox("Please set up the port first.");
    m_Connected = 0;
    return;
  }
  char name[16];
  std::snprintf(name, sizeof name, "COM%d", m_Settings.m_PortNumber);
  if (!m_Port.Open(name, static_cast<std::uint16_t>(m_Settings.m_PortNumber), m_Settings)) {
    platform::AfxMessageBox(
        "Failed initializing port.\n" +
        OpenFailureText(name, m_Settings, m_Port.LastOpenFailure(), m_Port.LastOpenError()));
    m_Connected = 0;
  } else {
    m_Connected = 1;
  }
}

void CVornDlg::OnInitiatePort() {
  if (m_Connected == 1) {
    m_Connected = 0;  // first, so a lost-line notice handled while Close waits is ignored
    m_Port.Close();
  } else {
    OpenPort();
  }
  ShowStatus();
}

void CVornDlg::ShowStatus() {
  if (m_Connected == 1) {
    m_Status = "Online";
    SetDlgItemText(res::IDC_INITIATE_PORT, "Disconnect");
  } else {
    m_Status = "Offline";
    SetDlgItemText(res::IDC_INITIATE_PORT, "Connect");
  }
  UpdateData(false);
}

}  // namespace vorn::app
