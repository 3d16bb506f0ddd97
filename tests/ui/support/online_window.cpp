// The main window created over a pty linked as ./COM1.
#include "support/online_window.h"

#include "runtime/file_chooser.h"

namespace vorn::uitest {

OnlineOnCom1::OnlineOnCom1() : line(1) {
  app::AfxSetMainWnd(&dlg);
  dlg.Create();
}

OnlineOnCom1::~OnlineOnCom1() {
  dlg.DestroyWindow();
  app::AfxSetMainWnd(nullptr);
  platform::SetFileChooser(nullptr);
}

}  // namespace vorn::uitest
