#include "platform/socket_startup.h"

namespace vorn::platform {
namespace {

std::function<bool()> g_startup;

}  // namespace

bool AfxSocketInit() {
  // POSIX sockets need no start-up of their own.
  return g_startup ? g_startup() : true;
}

void SetSocketStartup(std::function<bool()> startup) {
  g_startup = std::move(startup);
}

}  // namespace vorn::platform
