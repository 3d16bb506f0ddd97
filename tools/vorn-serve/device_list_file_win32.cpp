#include <filesystem>
#include <fstream>

#include "os/os.h"
#include "vorn-serve/device_list_file.h"

namespace vorn::tools {

std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why) {
  // Only a regular file is read: a named pipe's server may never answer.
  why.clear();
  std::error_code failed;
  const std::filesystem::path at = platform::PathOf(path);  // UTF-8, whatever the code page
  if (!std::filesystem::is_regular_file(at, failed)) return nullptr;
  auto file = std::make_unique<std::ifstream>(at, std::ios::binary);
  if (!file->is_open()) return nullptr;
  return file;
}

}  // namespace vorn::tools
