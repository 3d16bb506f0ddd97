#pragma once
// Icon resource 128, the application icon, as XPM data in two sizes.

namespace vorn::res {

extern const char* const kAppIcon32[];  // 32 x 32
extern const char* const kAppIcon16[];  // 16 x 16

}  // namespace vorn::res
