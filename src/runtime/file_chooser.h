#pragma once
// The file chooser for opening a file. The application installs the window system's dialog;
// tests install one that returns a prepared path.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::platform {

struct FileFilter {
  std::string label;                  // what the user sees, for example "all files(*.*)"
  std::vector<std::string> patterns;  // as written for the platform the design comes from
};

struct OpenFileRequest {
  std::string defaultExtension;
  std::string initialName;
  std::vector<FileFilter> filters;
  // The folder the chooser opens in; empty: the working folder. ChooseFileToOpen fills it.
  std::string initialFolder = {};
};

// The chosen file's full path; none when the user cancelled.
using FileChooser = std::function<std::optional<std::string>(const OpenFileRequest&)>;

void SetFileChooser(FileChooser chooser);
// Runs the installed chooser modally; none when none is installed. It opens in the folder of
// the last file chosen in this run, else in the start folder (below).
std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request);

// Where the chooser opens before any file was chosen; empty (the default) is the working
// folder. Started from the menu vorn works in its own settings folder, which holds no file a
// user would download: there the home folder is set.
void SetChooserStartFolder(std::string folder);

// Parses the framework's filter notation, "label|pattern;pattern|...|" closed by "||".
std::vector<FileFilter> ParseFilterList(const std::string& notation);

// The pattern as this platform's file names need it: "*.*" means every file, also one whose
// name has no dot, so it becomes "*".
std::string PlatformPattern(const std::string& pattern);

}  // namespace vorn::platform
