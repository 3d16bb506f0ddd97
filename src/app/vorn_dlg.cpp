// The main window.
#include "app/vorn_dlg.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/dialog_host.h"
#include "app/download_dlg.h"
#include "app/set_port_dlg.h"
#include "app/vorn_app.h"
#include "download/file_image.h"
#include "messages.h"
#include "os/os.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"
#include "runtime/ui_thread.h"
#include "serial/serial_port.h"

namespace vorn::app {

CVornDlg::CVornDlg() : CVornDlg(platform::SystemSerialDriver(), platform::DefaultThreadStarter()) {}

CVornDlg::CVornDlg(platform::SerialDriver& driver, platform::ThreadStarter& starter)
    : CDialog(res::IDD_VORN_DIALOG),
      m_Listener([this](const std::string& portName) { OnPortLost(portName); }),
      m_Session(driver, starter, m_Listener, m_Listener),
      m_Port(m_Session.Port()),
      m_Download(m_Session.Download()),
      m_hIcon(res::IDR_MAINFRAME) {}

bool CVornDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AddAboutItem(m_SystemMenu, res::LoadString(res::IDS_ABOUTBOX));
  Host()->AddSystemMenuItems(m_SystemMenu);
  Host()->SetIcon(m_hIcon);
  TellSettingsUnsaved(LoadSettings(m_Settings));
  g_hMainWnd = GetSafeHwnd();
  OpenPort();
  m_Session.Stop();  // no download yet: m_BytesSent is 0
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
  // The target ended its download and left the line moments later, as a board does that
  // starts the image it loaded: the download is done, not lost, and Offline tells the rest.
  const bool endedThenLeft = !m_Session.Downloading() && m_TargetEndedAt &&
                             std::chrono::steady_clock::now() - *m_TargetEndedAt < kEndedThenLeft;
  m_TargetEndedAt.reset();
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
  if (endedThenLeft) return;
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

void CVornDlg::TellSettingsUnsaved(const Status& saved) {
  // Once a run: the settings still hold in memory, and each further try would fail alike.
  if (saved || m_SettingsUnsavedTold) return;
  m_SettingsUnsavedTold = true;
  platform::AfxMessageBox("The settings cannot be saved.\n" + saved.Why().Text());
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
  const Status opened =
      m_Session.Open(name, static_cast<std::uint16_t>(m_Settings.m_PortNumber), m_Settings);
  if (!opened) {
    platform::AfxMessageBox("Failed initializing port.\n" + opened.Why().Text());
    m_Connected = 0;
  } else {
    m_Connected = 1;
  }
}

void CVornDlg::OnInitiatePort() {
  m_TargetEndedAt.reset();
  if (m_Connected == 1) {
    m_Connected = 0;  // first, so a lost-line notice handled while Close waits is ignored
    m_Session.Close();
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

// The main window's two commands: Port Setting and Download.
namespace {

constexpr const char* kDownloadFilter = "all files(*.*)|*.*||";

// Between the slices of a reply's wait for the line: the windows paint and the Download
// dialog takes its Cancel. Once its run has ended the reply is abandoned; the run itself
// returns only after the write has.
bool KeepWritingReply(const CDownloadDlg& dlg) {
  platform::ServeWindowsWhileBusy();
  return dlg.ModalResult() == -1;
}

}  // namespace

void CVornDlg::OnPortSetting() {
  CSetPortDlg dlg;
  FillSetPortDlg(dlg, m_Settings);
  dlg.m_PresentPorts = m_ListPorts ? m_ListPorts() : platform::ListSystemSerialPorts();
  if (dlg.DoModal() != res::IDOK) return;

  TakeSetPortDlg(dlg, m_Settings);
  TellSettingsUnsaved(SaveSettings(m_Settings));
  // The open port keeps what it was opened with; the next Connect uses these.
  DeriveSettings(m_Settings);
}

void CVornDlg::OnDownload() {
  platform::OpenFileRequest request{"*", "*.*", platform::ParseFilterList(kDownloadFilter)};
  std::optional<std::string> path = platform::ChooseFileToOpen(request);
  if (!path) return;

  // Every refusal is told: for a typed name of no file too, or nothing would seem to happen.
  Result<FileImage> image = LoadFileImage(*path);
  if (!image) {
    platform::AfxMessageBox(image.Why().Text());
    return;
  }
  const auto size = static_cast<std::int32_t>(image->size);
  CDownloadDlg dlg;
  m_Session.Serve(std::move(image->bytes), image->size, [&dlg] { return KeepWritingReply(dlg); });

  dlg.m_ProgressText = FormatProgress(dlg.m_Current, size);
  dlg.m_Total = size;
  UpdateData(false);
  dlg.DoModal();
  // Ended by the target's end request, not by Cancel or a lost line.
  if (!m_Session.Downloading() && m_Port.IsOpen())
    m_TargetEndedAt = std::chrono::steady_clock::now();
  m_Session.Stop();
}

}  // namespace vorn::app
