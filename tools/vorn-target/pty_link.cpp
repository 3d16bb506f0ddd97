/*
 * Makes a pseudo-terminal pair and publishes its near side through a symbolic link. Create records
 * the path in link_ only after the rename has worked. Drop and the destructor both end in
 * RemoveLink, which leaves alone a link that now leads elsewhere.
 */
#include "vorn-target/pty_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vorn::tools {

PtyLink::~PtyLink() {
  RemoveLink();
}

void PtyLink::RemoveLink() {
  if (link_.empty()) return;
  std::error_code error;
  if (std::filesystem::read_symlink(link_, error) == pair_.NearPath()) unlink(link_.c_str());
  link_.clear();
}

void PtyLink::Drop() {
  pair_.CloseFar();
  pair_.CloseNear();
  RemoveLink();
}

bool PtyLink::Create(const std::string& path, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + " exists and is not a link; not replacing it";
    return false;
  }
  if (!pair_.Create()) {
    error = std::string("cannot make a pseudo-terminal pair: ") + std::strerror(errno);
    return false;
  }
  // Made aside and renamed over, so that a host never finds the path missing or half made.
  const std::string aside = path + ".vorn-target-" + std::to_string(getpid());
  // A leftover of the same name would make symlink fail with EEXIST.
  unlink(aside.c_str());
  if (symlink(pair_.NearPath().c_str(), aside.c_str()) != 0 ||
      rename(aside.c_str(), path.c_str()) != 0) {
    // The reason is built before unlink, which could change errno.
    error = "cannot link " + path + ": " + std::strerror(errno);
    unlink(aside.c_str());
    return false;
  }
  link_ = path;
  return true;
}

}  // namespace vorn::tools
