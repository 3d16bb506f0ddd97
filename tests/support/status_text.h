#pragma once
// A failure's text for a test to compare or to show beside a failed assertion: empty after
// success, so that an assertion on success prints nothing more.

#include <string>

#include "os/result.h"

namespace vorn::testing_support {

inline std::string TextOf(const Status& status) {
  return status.Ok() ? std::string() : status.Why().Text();
}

}  // namespace vorn::testing_support
