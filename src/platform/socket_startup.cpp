/*
 * Routes socket start-up through one replaceable function held in a global.
 */
#include "platform/socket_startup.h"

namespace vorn::platform {
namespace {

std::function<bool()> g_startup;

}  // namespace

bool AfxSocketInit() {
  return g_startup ? g_startup() : StartSystemSockets();
}

void SetSocketStartup(std::function<bool()> startup) {
  // No lock guards this, so it must not overlap AfxSocketInit.
  g_startup = std::move(startup);
}

}  // namespace vorn::platform
