#include "platform/socket_startup.h"

namespace vorn::platform {

bool StartSystemSockets() {
  return true;  // POSIX sockets need no start-up of their own
}

}  // namespace vorn::platform
