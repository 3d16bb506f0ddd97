#pragma once
// The per-user folder where vorn keeps config.ini and looks for its COMn links when it is
// started from the menu, whose working directory is nobody's choice.

#include <string>

namespace vorn::app {

#ifdef _WIN32
// %APPDATA%\vorn, the user's roaming application data; empty when APPDATA is not set.
std::string UserFolderPath();
#else
// $XDG_CONFIG_HOME/vorn, or $HOME/.config/vorn when XDG_CONFIG_HOME is unset, empty or
// not absolute (such a value is to be ignored). Either may be null; without HOME the
// password database's home folder is used. Empty when there is no home folder at all.
std::string UserFolderPath(const char* xdgConfigHome, const char* home);
#endif

// Makes the folder, and its missing parents (with mode 0700 on POSIX), and makes it the
// working directory. Empty on success, else the one-line reason.
std::string EnterUserFolder(const std::string& path);

}  // namespace vorn::app
