// What /proc tells of a program still running.
#include "runner/process_state.h"

#include <filesystem>
#include <fstream>

namespace vorn::bench {

// Both functions list a directory of the process under /proc, and open it with an error code, so a
// process already gone yields -1 or false there instead of an exception.
double LiveThreadCpuSeconds(pid_t pid) {
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(entry.path() / "schedstat");
    unsigned long long ns = 0;
    // A thread that ended after the listing fails this read and is skipped.
    if (in >> ns) {
      total += static_cast<double>(ns) / 1e9;
      any = true;
    }
  }
  return any ? total : -1;
}

bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code readError;
    // Compares the link's text, so path must be spelled as /proc shows it.
    if (std::filesystem::read_symlink(entry.path(), readError) == path) return true;
  }
  return false;
}

}  // namespace vorn::bench
