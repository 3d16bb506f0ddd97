// Windows Sockets 1.1, started once for the whole run as the framework's start-up does, and
// cleaned up when the program ends.

#include <winsock2.h>

#include <cstdlib>

#include "platform/socket_startup.h"

namespace vorn::platform {

bool StartSystemSockets() {
  static const bool started = [] {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {  // no 1.1 on offer
      WSACleanup();
      return false;
    }
    std::atexit([] { WSACleanup(); });
    return true;
  }();
  return started;
}

}  // namespace vorn::platform
