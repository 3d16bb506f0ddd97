#include "platform/busy_windows.h"

namespace vorn::platform {
namespace {

BusyWindowServer g_server;  // set and used on the user-interface thread only

}  // namespace

void SetBusyWindowServer(BusyWindowServer server) {
  g_server = std::move(server);
}

void ServeWindowsWhileBusy() {
  if (g_server) g_server();
}

}  // namespace vorn::platform
