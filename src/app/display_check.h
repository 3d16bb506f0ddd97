#pragma once
// Whether Qt would find no display to open: without one it aborts with a plugin message.

#include "app/start_options.h"

namespace vorn::app {

extern const char* const kNoDisplayMessage;

// The environment values may be null. A platform that needs none (offscreen, as the
// tests use, or a framebuffer) counts as a display.
bool DisplayMissing(const StartOptions& options, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform);

}  // namespace vorn::app
