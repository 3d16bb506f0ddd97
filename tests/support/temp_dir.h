#pragma once
// A fresh directory for one test, removed with all it holds when the test ends. Entered, it
// is also the working directory meanwhile, where config.ini and the COMn links live.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorn::testing_support {

class TempDir {
 public:
  enum Mode { kStayHere, kEnter };

  explicit TempDir(Mode mode = kStayHere) {
    std::string name = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    if (!mkdtemp(name.data())) {
      std::perror("mkdtemp");
      std::abort();  // nothing a test could check would mean anything without it
    }
    path_ = name;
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
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace vorn::testing_support
