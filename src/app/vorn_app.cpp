// The application's start: the socket layer, then the main window.
#include "app/vorn_app.h"

#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "runtime/message_box.h"

namespace vorn::app {

namespace {

std::function<bool()> g_startup;

}  // namespace

bool AfxSocketInit() {
  return g_startup ? g_startup() : StartSystemSockets();
}

void SetSocketStartup(std::function<bool()> startup) {
  g_startup = std::move(startup);
}

bool CVornApp::InitInstance() {
  if (!AfxSocketInit()) {
    platform::AfxMessageBox(res::LoadString(res::IDP_SOCKETS_INIT_FAILED));
    return false;
  }
  // Control hosting and three-dimensional controls need nothing on this toolkit.
  CVornDlg dlg;
  AfxSetMainWnd(&dlg);
  dlg.DoModal();
  AfxSetMainWnd(nullptr);
  // Destroying dlg closes its port before the program ends.
  return false;
}

CAboutDlg::CAboutDlg() : CDialog(res::IDD_ABOUTBOX) {}

}  // namespace vorn::app
