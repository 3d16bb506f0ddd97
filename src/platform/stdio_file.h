#pragma once
// A C stream that is closed when it goes out of scope.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vorn::platform {

// fopen with a UTF-8 path, on Windows too (where fopen reads the ANSI code page).
std::FILE* OpenFile(const std::string& path, const char* mode);

// The path a UTF-8 name stands for, for the standard library's own file functions.
inline std::filesystem::path PathOf(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);  // bytes, as the system takes them
#endif
}

// A path's name in UTF-8, as the program's texts are.
inline std::string Utf8Of(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Release it to close it yourself and see whether the last writes reached the file.
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace vorn::platform
