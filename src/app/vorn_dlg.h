#pragma once
// The main window: home of the port settings, the serial port and the download state for
// the program's whole run. It connects at start-up, toggles the connection on its button and
// hands every received-data notification to the request handling.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "os/serial_device.h"
#include "port/port_session.h"
#include "settings/port_settings.h"

namespace vorn::app {

class CVornDlg : public CDialog {
 public:
  CVornDlg();
  // Tests hand in their own serial driver and thread starter.
  CVornDlg(platform::SerialDriver& driver, platform::ThreadStarter& starter);

  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCommand(int id) override;
  void OnPostedMessage(platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam) override;
  void OnContextMenu(int x, int y) override;
  void OnSysCommand(platform::UINT nID, platform::LPARAM lParam) override;

  void OpenPort();
  void OnInitiatePort();
  void OnPortSetting();
  void OnDownload();
  std::intptr_t OnCommRxChar(platform::WPARAM wParam, platform::LPARAM lParam);
  // The watcher found the line gone: the bytes before it are handled, the port closed, a
  // running download ended, and the user told which port was lost.
  std::intptr_t OnCommLineLost(platform::WPARAM wParam, platform::LPARAM lParam);

  PortSettings m_Settings;
  // The present serial ports that Port Setting offers; null: the system's. Tests set it.
  std::function<std::vector<platform::SystemSerialPort>()> m_ListPorts;
  std::int32_t m_Connected = 0;
  // The port's and the download's news become posted messages; a lost port, the box below.
  PostingListener m_Listener;
  PortSession m_Session;              // opened, served and closed through its face alone
  const CSerialPort& m_Port;          // the session's
  const DownloadService& m_Download;  // the session's; its m_State is the download state
  CButton m_DownloadButton;
  std::string m_Status;
  int m_hIcon;  // the icon resource
  SystemMenu m_SystemMenu;

 private:
  void ShowStatus();
  // The session closed the port after its line went.
  void OnPortLost(const std::string& portName);
  // The box that says config.ini cannot be written, with the file and the reason; nothing
  // when it was saved.
  void TellSettingsUnsaved(const Status& saved);

  bool m_SettingsUnsavedTold = false;  // one box a run says config.ini cannot be written
  // When the target last ended a download itself; a line lost within kEndedThenLeft of it
  // is the target leaving after its work (a board running its image), told by Offline alone.
  std::optional<std::chrono::steady_clock::time_point> m_TargetEndedAt;
  static constexpr std::chrono::seconds kEndedThenLeft{5};
};

}  // namespace vorn::app
