// The files and working directories of a run, under one temporary folder.
#include "runner/bench_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vorn::bench {

// Gives a run one temporary folder and fills it with generated files and numbered trial
// directories. Create must succeed before files or directories are asked for, because their paths
// start from the root it sets. The destructor removes the whole tree unless Keep was called.
Status BenchFiles::Create(const std::string& parent) {
  std::string base = parent;
  if (base.empty()) base = std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/vorn-bench-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    // Saved at once, since building the message could change errno.
    const int error = errno;
    return Error(Failure::kSystem, error,
                 "cannot make a folder in " + base + ": " + std::strerror(error));
  }
  root_ = name.data();
  return {};
}

BenchFiles::~BenchFiles() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!root_.empty() && !keep_) std::filesystem::remove_all(root_, ec);
}

std::string BenchFiles::MakeFile(const std::string& name, std::uint32_t size, std::uint32_t seed) {
  const std::string path = root_ + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(1 << 20);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint32_t left = size; left > 0;) {
    const std::uint32_t n = left < chunk.size() ? left : static_cast<std::uint32_t>(chunk.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      // The arithmetic wraps modulo 2^32. The top byte is used because the low bits of such a
      // generator repeat after short periods.
      x = x * 1664525u + 1013904223u;
      chunk[i] = static_cast<char>(x >> 24);
    }
    out.write(chunk.data(), n);
    left -= n;
  }
  return path;
}

std::string BenchFiles::NewWorkDir() {
  const std::string path = root_ + "/trial-" + std::to_string(next_++);
  std::filesystem::create_directory(path);
  return path;
}

}  // namespace vorn::bench
