#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system_error_text.h"
#include "platform/uucp_lock_posix.h"

namespace vorn::platform {

namespace {

// The user's login name, as usermod wants it; the number when there is no name.
std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user ? user->pw_name : std::to_string(geteuid());
}

// What to do about a device the user may not open: join the group that owns it, or, where
// that group is root's, give the device to dialout first.
std::string PermissionHint(const std::string& path) {
  const std::string join = "' and log in again";
  struct stat device {};
  if (path.empty() || stat(path.c_str(), &device) != 0) {
    return "hint: serial devices usually belong to the dialout group; add yourself with "
           "'sudo usermod -aG dialout " +
           UserName() + join;
  }
  // A link (./COM1, a by-id name) is named by the device it leads to, whose group counts.
  std::string named = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    named = real;
    std::free(real);
  }
  const group* owner = getgrgid(device.st_gid);
  const std::string name = owner ? owner->gr_name : std::to_string(device.st_gid);
  const std::string add = "'sudo usermod -aG ";
  if (name == "dialout") {
    return "hint: " + named + " belongs to the group dialout; add yourself with " + add +
           "dialout " + UserName() + join;
  }
  if (device.st_gid == 0) {
    return "hint: " + named +
           " belongs to the group root, which no user should join: have a "
           "udev rule give it the group dialout (GROUP=\"dialout\"), then add yourself with " +
           add + "dialout " + UserName() + join;
  }
  return "hint: " + named + " belongs to the group " + name + ", not dialout: add yourself with " +
         add + name + " " + UserName() + join +
         ", or have a udev rule give it the group dialout (GROUP=\"dialout\")";
}

}  // namespace

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

std::string DeviceOpenErrorText(int error, const std::string& path) {
  switch (error) {
    case EBUSY: {  // the driver's word for a device that another program holds
      const pid_t holder = LockHolderOfLastOpen();  // known from its lock file
      return "it is in use by another program" +
             (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string());
    }
    case ENOTTY:  // the driver's word for something that is no terminal
      return "it is not a serial device";
    case EACCES:
    case EPERM:
      return SystemErrorText(error) + "\n" + PermissionHint(path);
    default:
      return SystemErrorText(error);
  }
}

}  // namespace vorn::platform
