// Windows names its ports COMn and keeps no links to them.
#include "common/by_id_name.h"

namespace vorn::tools {

std::optional<std::string> ByIdName(const std::string&, const std::string&) {
  return std::nullopt;
}

}  // namespace vorn::tools
