#include <unistd.h>

#include "platform/terminal.h"

namespace vorn::platform {

bool IsRedrawableTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

}  // namespace vorn::platform
