// vorn-serve's exit statuses.
#include "vorn-serve/serve_exit.h"

namespace vorn::tools {

namespace {

int Rank(int status) {
  switch (status) {
    case kServeEnded:
      return 0;
    case kServeIncomplete:
      return 1;
    case kServeIdle:
      return 2;
    case kServeHungUp:
      return 3;
    case kServeDeviceFailed:
      return 4;
    case kServeInterrupted:
      return 6;
    default:
      return 5;  // none other comes from a port; should one, it is not to be hidden
  }
}

}  // namespace

int MoreSerious(int a, int b) {
  return Rank(b) > Rank(a) ? b : a;
}

}  // namespace vorn::tools
