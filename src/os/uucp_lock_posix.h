#pragma once
// The UUCP lock files that terminal programs keep beside the devices they use (minicom,
// picocom, the uucp suite): LCK..ttyUSB0 in /run/lock, holding the owner's pid as ten
// characters and a newline. A device locked by a live program is not opened; while vorn
// holds a device it keeps such a lock of its own where the folder lets it.

#include <sys/types.h>

#include <string>

#include "os/result.h"

namespace vorn::platform {

// $VORN_LOCK_DIR when set (the tests' own folder), else /run/lock, else /var/lock.
std::string UucpLockFolder();

// The lock's file name for a device: LCK..ttyUSB0 for /dev/ttyUSB0, LCK..pts_0 for /dev/pts/0;
// a link is named by the device it leads to.
std::string UucpLockName(const std::string& devicePath);

class UucpLock {
 public:
  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the device's lock. Fails as an open the device refused (kOpen, EBUSY, naming the
  // pid) when a live program holds it. A lock whose program is gone (or that names none) is
  // removed first. Where the folder cannot be written, Ok without a lock file: the lock is a
  // courtesy, not a right.
  Status Acquire(const std::string& devicePath);
  // Removes the lock file, when this object made it.
  void Release();

 private:
  std::string file_;
};

// The pid of the live program whose lock file names the device, else 0. Changes nothing: a
// stale lock stays for Acquire to remove.
pid_t UucpLockHolder(const std::string& devicePath);

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the lock files this process holds,
// then end it as the signal would have. For a program with no handlers of its own.
void RemoveLocksOnSignals();

}  // namespace vorn::platform
