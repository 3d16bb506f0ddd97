#pragma once
// The platform services of the command-line tools, one implementation per platform
// (tools_os_posix.cpp: udev, sysfs and descriptors; tools_os_win32.cpp): device events, the
// system's serial device list and by-id names, the --help lines that name this platform's
// devices, which open failures pass by waiting, the open-file limit, opening a
// --device-list file, and the append-only file of the log and standard error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/device_events.h"
#include "common/serial_list.h"
#include "os/result.h"

namespace vorn::tools {

// This machine's device events; one per waiter, as each holds its own connection. When the
// platform gives no word (no udev daemon, Windows), it only sleeps.
std::unique_ptr<DeviceEvents> SystemDeviceEvents();

// The name (not the path) of the link in folder whose target is device, compared as
// canonical paths; the first by name when several are. None when there is no such link, the
// device does not exist or the folder is missing; always none on Windows, which has no such
// links.
std::optional<std::string> ByIdName(const std::string& device,
                                    const std::string& folder = kSerialByIdFolder);

// This machine's device database: on Linux udev's, through libudev (it reads sysfs and
// udev's own records, and opens no device); on Windows, which keeps no such records, empty.
std::unique_ptr<DeviceDatabase> SystemDeviceDatabase();

// This machine's serial devices (on Windows the ports the system lists, sorted by number).
std::vector<SerialDeviceEntry> ListSerialDevices();

// The --device and --list lines of vorn-serve's --help text: which names this platform
// takes, and what it knows of its ports.
extern const char* const kServeDeviceHelp;
extern const char* const kServeListHelp;
// The --wait lines: how this platform hears of a device that comes.
extern const char* const kServeWaitHelp;

// True when the system's error number for opening a device that is there says it may be
// usable in a moment: no permission yet, busy, not a serial device (yet), a link that leads
// to a folder or into a loop of links (being replaced). While a device is waited for, such
// a failure means "not ready yet", not the end.
bool DeviceNotReadyError(int error);

// Raises the soft limit of open files to needed, as far as the hard limit lets it. A kLimit
// failure when that is not enough, its text naming the hard limit: "this process may open no
// more than 1024 (the hard limit of ulimit -n)". Success where there is no such limit
// (Windows).
Status RaiseOpenFileLimit(std::size_t needed);

// Opens a --device-list file without ever waiting: its text as a stream. When it cannot be
// read, a failure whose text says why when there is more to say than the system's reason
// ("a named pipe that no program writes"), else empty. Anything but a regular file or a named
// pipe is refused unopened, so that no device is ever touched.
Result<std::unique_ptr<std::istream>> OpenDeviceListFile(const std::string& path);

// A file that is only ever added to at its end, one whole piece per write, so that pieces
// from several threads and processes appending to it never mix. Failures carry the system's
// error number (errno, GetLastError()) and its text.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, made (rw-r--r--) when missing. Never blocks: a named pipe is
  // taken only when a reader holds it open (else a kOpen failure with the text "a named pipe
  // that no program reads"), and a full one makes Append fail with kWouldBlock instead of
  // waiting.
  Status Open(const std::string& path);
  // Standard error, written as Append writes, without waiting either: on POSIX a pipe or a
  // terminal is opened anew for this process alone, so that what the shell or a supervisor
  // share of it stays as it was. Pieces go out as they are: nothing is cut back.
  Status OpenStandardError();
  // Adds text at the end of the file in one write; a kWrite failure when not all of it could
  // be written, kWouldBlock when a pipe or terminal took none of it now. A piece is whole or
  // absent: what a short write left of it (a full disk, a file size limit) is cut off again,
  // so the next piece starts where this one would have; when that fails, the failure's text
  // ends "; part of the record stays in it (REASON)". A pipe that took part of a long piece
  // is given up to patience for the rest.
  Status Append(const std::string& text,
                std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
  // False once the path given to Open names another file or none (the log was moved or
  // deleted, as rotation does); true while it names the open one.
  bool PathNamesFile() const;
  bool IsOpen() const;
  void Close();

  // A file size limit (ulimit -f) then fails a write as a full disk does, instead of ending
  // the process (SIGXFSZ). For the whole process; nothing to do on Windows.
  static void FailWritesPastSizeLimit();

  // Waits until one of files may take a write, at most limit; at once where writes wait
  // (Windows).
  static void WaitWritable(std::initializer_list<const AppendFile*> files,
                           std::chrono::milliseconds limit);

 private:
  std::intptr_t m_Handle = -1;  // the platform's descriptor
  std::string m_Path;
  bool m_Plain = false;  // standard error: no lock, nothing cut back
};

}  // namespace vorn::tools
