#pragma once
// The application: starts the socket layer, then runs the main window modally as the
// program's whole working life.

#include "app/dialog.h"

namespace vorn::app {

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
