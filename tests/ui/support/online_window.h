#pragma once
// The main window created over a pty linked as ./COM1, so that it starts Online.

#include "app/vorn_dlg.h"
#include "support/ui_support.h"

namespace vorn::uitest {

struct OnlineOnCom1 {
  OnlineOnCom1();
  ~OnlineOnCom1();
  int Far() const { return line.pty.Far(); }
  // The link comes first: the window connects to it as it is created.
  LinkedPty line;
  app::CVornDlg dlg;
};

}  // namespace vorn::uitest
