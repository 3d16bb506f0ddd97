// The file chooser's seam.
#include "runtime/file_chooser.h"

#include <filesystem>

namespace vorn::platform {
namespace {

FileChooser g_chooser;
std::string g_startFolder;
std::string g_lastFolder;  // of the last file chosen in this run

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = text.find(separator, start);
    // For the last part end is npos, and substr cuts the oversized count to the rest of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

void SetFileChooser(FileChooser chooser) {
  g_chooser = std::move(chooser);
}

std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request) {
  if (!g_chooser) return std::nullopt;
  OpenFileRequest asked = request;
  if (asked.initialFolder.empty())
    asked.initialFolder = g_lastFolder.empty() ? g_startFolder : g_lastFolder;
  std::optional<std::string> path = g_chooser(asked);
  if (path) {
    // With an error code, a path that cannot be made absolute is still returned; only the
    // remembered folder stays as it was.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(*path, error).parent_path();
    if (!error) g_lastFolder = folder.string();
  }
  return path;
}

void SetChooserStartFolder(std::string folder) {
  g_startFolder = std::move(folder);
  g_lastFolder.clear();
}

std::vector<FileFilter> ParseFilterList(const std::string& notation) {
  std::vector<FileFilter> filters;
  // "all|*.*|c|*.c;*.h||" splits into six parts; the loop takes the pairs at 0 and 2 and stops at
  // the empty part 4.
  std::vector<std::string> parts = Split(notation, '|');
  // Pairs of label and patterns; an empty label ends the list.
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
    filters.push_back({parts[i], Split(parts[i + 1], ';')});
  }
  return filters;
}

std::string PlatformPattern(const std::string& pattern) {
  return pattern == "*.*" ? "*" : pattern;
}

}  // namespace vorn::platform
