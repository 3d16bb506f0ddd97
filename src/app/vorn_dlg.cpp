#include "app/vorn_dlg.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/dialog_host.h"
#include "messages.h"
#include "platform/message_box.h"
#include "platform/stdio_file.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "serial/open_failure_text.h"

namespace vorn::app {

CVornDlg::CVornDlg() : CVornDlg(platform::SystemSerialDriver(), platform::DefaultThreadStarter()) {}

CVornDlg::CVornDlg(platform::SerialDriver& driver, platform::ThreadStarter& starter)
    : CDialog(res::IDD_VORN_DIALOG),
      m_Session(driver, starter, m_Listener,
                [this](const std::string& portName) { OnPortLost(portName); }),
      m_Port(m_Session.m_Port),
      m_Download(m_Session.m_Download),
      m_hIcon(res::IDR_MAINFRAME) {}

bool CVornDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AddAboutItem(m_SystemMenu, res::LoadString(res::IDS_ABOUTBOX));
  Host()->AddSystemMenuItems(m_SystemMenu);
  Host()->SetIcon(m_hIcon);
  if (const int error = LoadSettings(m_Settings)) TellSettingsUnsaved(error);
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

std::intptr_t CVornDlg::OnCommRxChar(platform::WPARAM, platform::LPARAM) {
  m_Session.OnCommRxChar();
  return 0;
}

std::intptr_t CVornDlg::OnCommLineLost(platform::WPARAM, platform::LPARAM) {
  if (m_Connected != 1) return 0;  // disconnected by hand meanwhile
  m_Session.OnCommLineLost();
  return 0;
}

void CVornDlg::OnPortLost(const std::string& portName) {
  m_Connected = 0;
  ShowStatus();
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
  std::string text = "Lost the connection to " + portName + ".";
  // How far a running download got: the file's bytes served, each counted once.
  if (m_Session.Downloading()) {
    text += "\nThe download stopped at " + std::to_string(m_Download.Served().Covered()) + " of " +
            std::to_string(m_Download.m_State.m_FileSize) + " bytes.";
  }
  platform::AfxMessageBox(text);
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

void CVornDlg::TellSettingsUnsaved(int error) {
  // Once a run: the settings still hold in memory, and each further try would fail alike.
  if (m_SettingsUnsavedTold) return;
  m_SettingsUnsavedTold = true;
  std::error_code failed;
  const std::filesystem::path file =
      std::filesystem::absolute(platform::PathOf(kSettingsFile), failed);
  platform::AfxMessageBox("The settings cannot be saved.\ncannot write " +
                          (failed ? std::string(kSettingsFile) : platform::Utf8Of(file)) + ": " +
                          std::strerror(error));
}

void CVornDlg::OpenPort() {
  // A text that names the device outright opens it as it stands; any other by its number.
  const bool named = platform::NamesDevice(m_Settings.m_PortText);
  if (m_Settings.m_PortNumber == 0 && !named) {
    platform::AfxMessageBox("Please set up the port first.");
    m_Connected = 0;
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "COM%d", m_Settings.m_PortNumber);
  const std::string name = named ? m_Settings.m_PortText : number;
  if (!m_Port.Open(name, static_cast<std::uint16_t>(m_Settings.m_PortNumber), m_Settings,
                   m_Listener)) {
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
