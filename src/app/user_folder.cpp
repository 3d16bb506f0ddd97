/*
 * Picks the per-user folder from the environment or the password database, then creates and enters
 * it. An empty path from the first step becomes an error text in the second, where an empty text
 * means success.
 */
#include "app/user_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn::app {

namespace {

bool Absolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

std::string HomeFolder(const char* home) {
  if (Absolute(home)) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && Absolute(entry->pw_dir) ? entry->pw_dir : "";
}

std::string Reason(const std::string& path, int error) {
  return "cannot use the folder " + path + ": " + std::strerror(error);
}

}  // namespace

std::string UserFolderPath(const char* xdgConfigHome, const char* home) {
  if (Absolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/vorn";
  const std::string homeFolder = HomeFolder(home);
  return homeFolder.empty() ? "" : homeFolder + "/.config/vorn";
}

std::string EnterUserFolder(const std::string& path) {
  if (path.empty()) return "no home folder for the per-user folder (HOME is not set)";
  // Each missing folder on the way, as mkdir -p does; one that exists is taken as it is.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    // For /home/a/.config the parts are /home, /home/a and the whole path, which npos yields last;
    // searching from 1 skips the root.
    const std::string part = path.substr(0, slash);
    // EEXIST also comes from a plain file of that name, which chdir then reports.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Reason(part, errno);
    if (slash == std::string::npos) break;
  }
  if (chdir(path.c_str()) != 0) return Reason(path, errno);
  return "";
}

}  // namespace vorn::app
