#pragma once
// The application: starts the socket layer, then runs the main window modally as the
// program's whole working life.

#include <functional>

#include "app/dialog.h"

namespace vorn::app {

// Start-up of the platform's socket layer, asked for once when the application starts and
// used for nothing else (vorn-serve has no socket and starts none). Tests replace it to make
// the start-up fail. True when the socket layer is ready.
bool AfxSocketInit();

// Replaces the start-up; an empty function restores the platform's own.
void SetSocketStartup(std::function<bool()> startup);

// The platform's own start-up, one per window system's host.
bool StartSystemSockets();

class CVornApp {
 public:
  // False in every case: the program ends when it returns.
  bool InitInstance();
};

// The About box: its template is all there is to it.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};

}  // namespace vorn::app
