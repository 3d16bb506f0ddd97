#pragma once
// A PortSession wired as the application wires it, without windows: a plain message loop
// whose main window hands WM_COMM_RXCHAR and WM_COMM_LINE_LOST back to the session and whose
// download window records progress and close; boxes and lost ports recorded. For the tests of
// the session and of whole downloads on a pty.

#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"
#include "os/os.h"
#include "port/port_session.h"
#include "runtime/message_box.h"
#include "runtime/window_message.h"
#include "settings/port_settings.h"

namespace vorn::testing_support {

class SessionWiring {
 public:
  SessionWiring() {
    platform::SetMessageBoxShower([this](const std::string& text) {
      boxes.push_back(text);
      if (onBox) onBox(text);
    });
    g_hMainWnd = main_.Handle();
    g_hDownloadWnd = dialog_.Handle();
  }
  ~SessionWiring() {
    session.Close();
    g_hMainWnd = platform::kNoWindow;
    g_hDownloadWnd = platform::kNoWindow;
    platform::SetMessageBoxShower(nullptr);
  }
  SessionWiring(const SessionWiring&) = delete;
  SessionWiring& operator=(const SessionWiring&) = delete;

  // Opens path at speed, 8N1, with flow control 0 (none), 1 (Xon/Xoff) or 2 (hardware).
  Status Open(const std::string& path, platform::DWORD speed = 115200, std::int32_t flow = 0) {
    PortSettings settings = DefaultPortSettings();
    settings.m_BaudRate = static_cast<std::int32_t>(speed);
    settings.m_FlowControl = flow;
    return session.Open(path, 1, settings);
  }

  platform::MessageLoop loop;
  std::vector<std::string> boxes;
  std::function<void(const std::string&)> onBox;  // inside the box, as its modal loop runs
  std::vector<std::string> lost;                  // the ports the session closed after a loss
  std::uint32_t lastProgress = 0;
  int progress = 0;
  int closes = 0;  // WM_DOWNLOAD_CLOSE

 private:
  PostingListener listener_{[this](const std::string& portName) { lost.push_back(portName); }};

 public:
  PortSession session{platform::SystemSerialDriver(), platform::DefaultThreadStarter(), listener_,
                      listener_};

 private:
  platform::LoopWindow main_{loop, [this](platform::UINT m, platform::WPARAM, platform::LPARAM) {
                               if (m == WM_COMM_RXCHAR) session.OnCommRxChar();
                               if (m == WM_COMM_LINE_LOST) session.OnCommLineLost();
                             }};
  platform::LoopWindow dialog_{loop,
                               [this](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                                 if (m == WM_DOWNLOAD_PROGRESS) {
                                   lastProgress = static_cast<std::uint32_t>(w);
                                   ++progress;
                                 }
                                 if (m == WM_DOWNLOAD_CLOSE) ++closes;
                               }};
};

}  // namespace vorn::testing_support
