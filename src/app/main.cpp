// vorn: hands a file to a target device over a serial line.
#include <QApplication>

#include "app/qt_platform.h"
#include "app/vorn_app.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  vorn::app::InstallQtPlatform();
  vorn::app::CVornApp theApp;
  theApp.InitInstance();
  return 0;
}
