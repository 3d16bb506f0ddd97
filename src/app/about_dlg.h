#pragma once
// The About box: its template is all there is to it.

#include "app/dialog.h"

namespace vorn::app {

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};

}  // namespace vorn::app
