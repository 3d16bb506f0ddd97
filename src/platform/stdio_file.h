#pragma once
// A C stream that is closed when it goes out of scope.

#include <cstdio>
#include <memory>

namespace vorn::platform {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Release it to close it yourself and see whether the last writes reached the file.
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace vorn::platform
