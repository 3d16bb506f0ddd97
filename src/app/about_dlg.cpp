/*
 * Passes the About template's id to CDialog, whose default handlers do the rest.
 */
#include "app/about_dlg.h"

#include "res/resource_ids.h"

namespace vorn::app {

CAboutDlg::CAboutDlg() : CDialog(res::IDD_ABOUTBOX) {}

}  // namespace vorn::app
