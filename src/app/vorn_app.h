#pragma once
// The application: starts the socket layer, then runs the main window modally as the
// program's whole working life.

namespace vorn::app {

class CVornApp {
 public:
  // False in every case: the program ends when it returns.
  bool InitInstance();
};

}  // namespace vorn::app
