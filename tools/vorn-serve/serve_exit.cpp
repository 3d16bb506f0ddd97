// vorn-serve's exit statuses.
#include "vorn-serve/serve_exit.h"

namespace vorn::tools {

namespace {

int Rank(int status) {
  switch (status) {
    case kServeEnded:
    case kServeEmpty:
      return 0;
    case kServeLogLost:
      return 1;
    case kServeIncomplete:
      return 2;
    case kServeIdle:
      return 3;
    case kServeHungUp:
      return 4;
    case kServeDeviceFailed:
      return 5;
    case kServeInterrupted:
      return 7;
    default:
      return 6;  // none other comes from a port; should one, it is not to be hidden
  }
}

}  // namespace

int MoreSerious(int a, int b) {
  return Rank(b) > Rank(a) ? b : a;
}

}  // namespace vorn::tools
