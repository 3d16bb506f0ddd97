#pragma once
// A fresh directory for one test, removed with all it holds when the test ends. Entered, it
// is also the working directory meanwhile, where config.ini and the COMn links live.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace vorn::testing_support {

class TempDir {
 public:
  enum Mode { kStayHere, kEnter };

  explicit TempDir(Mode mode = kStayHere) : path_(MakeFresh()) {
    if (mode == kEnter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  // A new directory of its own, readable by its owner only, on every platform.
  static std::filesystem::path MakeFresh() {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 pick(seed());
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path path = fs::temp_directory_path(error) / ("vorn-test-" + std::to_string(pick()));
      if (error) break;
      if (fs::create_directory(path, error)) {
        fs::permissions(path, fs::perms::owner_all, error);
        return path;
      }
      if (error) break;  // a real failure; a name already taken just tries another
    }
    std::fprintf(stderr, "TempDir: no directory: %s\n", error.message().c_str());
    std::abort();  // nothing a test could check would mean anything without it
  }

  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace vorn::testing_support
