/*
 * Passes open-file requests to the one installed chooser, and turns '|'-separated filter notation
 * into labels with pattern lists.
 */
#include "platform/file_chooser.h"

namespace vorn::platform {
namespace {

FileChooser g_chooser;

// Keeps empty parts, which ParseFilterList needs to see the list's end: "a||" gives "a", "", "".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = text.find(separator, start);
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
  return g_chooser(request);
}

std::vector<FileFilter> ParseFilterList(const std::string& notation) {
  std::vector<FileFilter> filters;
  std::vector<std::string> parts = Split(notation, '|');
  // Pairs of label and patterns; an empty label ends the list.
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
    // "Text|*.txt;*.log||" gives one filter with two patterns; a last label without a patterns
    // part is dropped.
    filters.push_back({parts[i], Split(parts[i + 1], ';')});
  }
  return filters;
}

std::string PlatformPattern(const std::string& pattern) {
  // Matched literally, "*.*" would miss names without a dot.
  return pattern == "*.*" ? "*" : pattern;
}

}  // namespace vorn::platform
