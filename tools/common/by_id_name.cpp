/*
 * Finds a device's link name by resolving both the device and each folder entry to canonical paths
 * and comparing them.
 */
#include "common/by_id_name.h"

#include <filesystem>

namespace vorn::tools {

std::optional<std::string> ByIdName(const std::string& device, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path target = fs::canonical(device, error);
  if (error) return std::nullopt;
  std::optional<std::string> found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path leadsTo = fs::canonical(it->path(), error);
    if (error) {
      error.clear();  // a dangling link: its device went away
      continue;
    }
    std::string name = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is kept: "b" met before "a" still gives
    // "a".
    if (leadsTo == target && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

}  // namespace vorn::tools
