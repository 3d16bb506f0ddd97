#pragma once
// The operating-system services the core and the tools use, one implementation per
// platform (os_posix.cpp, os_win32.cpp) and the portable parts in os.cpp: threads, files,
// the system's error texts, signals, the terminal, the per-user folder, and text helpers
// free of the locale. The serial devices have a header of their own (os/serial_device.h).

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os/result.h"

namespace vorn::platform {

// A worker thread whose start can fail without throwing.
class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins a thread still running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Finished() const { return finished_->load(std::memory_order_acquire); }
  // Waits for the end.
  void Join();

 private:
  friend class ThreadStarter;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
};

// Starts threads; tests replace it to make a start fail.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Null when the thread could not be started.
  virtual std::unique_ptr<Thread> Start(std::function<void()> body);
};

ThreadStarter& DefaultThreadStarter();

// What a path names, as RegularFile tells it.
enum class FileKind { kRegular, kDirectory, kNamedPipe, kDevice, kSocket, kOther };

// What a path that is not a regular file names, as in "it is a named pipe".
std::string NotRegularReason(FileKind kind);

// A file opened for reading only when it is a regular file, and never in a way that can
// block: a named pipe with no writer, a device or a directory is refused before it is
// opened. Sizes are 64-bit everywhere.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens path for reading. Failure::kOpen when it cannot be opened, with the system's error
  // number and its text; Failure::kNotRegular when it is not a regular file, with no error
  // number and the text saying what it is (NotRegularReason).
  Status Open(const std::string& path);
  // The size the file system reports when it was opened; 0 also for files whose content is
  // made as they are read (such as those under /proc).
  std::uint64_t ReportedSize() const { return m_Size; }
  // Reads up to count bytes into into: the count read, 0 at the end of the file, or
  // Failure::kRead with the system's error number.
  Result<std::size_t> Read(std::uint8_t* into, std::size_t count);
  void Close();

 private:
  // The failure of an open: kOpen when the system gave an error number, else kNotRegular.
  static Status Refused(FileKind kind, int error);

  std::intptr_t m_Handle = -1;  // the platform's descriptor
  std::uint64_t m_Size = 0;
};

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

// A C stream that is closed when it goes out of scope. Release it to close it yourself and
// see whether the last writes reached the file.
using File = std::unique_ptr<std::FILE, FileCloser>;

// The system's message for its error number (errno on POSIX, GetLastError() on Windows), on
// one line.
std::string SystemErrorText(int error);

// Why the system refused to open a serial device, from its error number: the system's
// message, or the usual meaning of the error for a serial device. A hint follows on a line of
// its own where the error has a usual cause the user can mend. path, where given, is the
// device tried: a permission hint then names its group and the user by their real names.
// holder, where known, is the pid of the program whose lock file names the device.
std::string DeviceOpenErrorText(int error, const std::string& path = {}, long holder = 0);

// True when the system's error number for opening a device says it is not there: no such
// path (or a link to nothing), no device behind the node, a pty with no far side. Other
// failures (in use, no permission, not a serial device) do not pass by waiting.
bool DeviceMissingError(int error);

// A command-line program asked to stop by its user or its session: from now on, Ctrl+C, the
// end of the terminal or console session and a request to terminate raise flag, which the
// program's own loop looks at, so that it ends by its usual road, closing what it opened. The
// flag must outlive the program's run.
void CatchInterrupts(std::atomic<bool>& flag);

// The number of the first signal that raised the flag (SIGINT, SIGTERM, SIGHUP); 0 before
// any, and on Windows, where no signal number tells the events apart.
int CaughtSignal();

// From now on, a write to an output whose reader has gone fails instead of ending the
// program.
void IgnoreBrokenPipes();

// The arguments after the program's name, in UTF-8 as every text of the program. On Windows
// they are taken from the wide command line: argv holds them in the ANSI code page, which
// loses what it cannot show.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes UTF-8 text to the stream. A Windows console takes it through WriteConsoleW, so that
// every character shows whatever the console's code page; anything else gets the bytes.
void WriteText(std::FILE* stream, std::string_view text);

// printf into WriteText. The formats are the C99 ones (%zu) on every platform: mingw-w64's
// C++ runtime formats by its own rules, not msvcrt's.
#ifdef _WIN32
#define VORN_PRINTF_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define VORN_PRINTF_FORMAT __attribute__((format(printf, 2, 3)))
#endif
VORN_PRINTF_FORMAT inline void PrintText(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    WriteText(stream, text);
  }
  va_end(again);
}

// True when stream is a terminal that takes the control sequences a redrawn line needs
// (carriage return, and ESC [ K to clear to the end of the line). On Windows this switches
// the console to take them where it can; a console that cannot counts as no terminal.
bool IsRedrawableTerminal(std::FILE* stream);

// The terminal's width in characters now (it may change), 0 when it is not known: a line
// redrawn in place must not be wider, or it wraps and the lines above it are redrawn in the
// wrong place.
int TerminalColumns(std::FILE* stream);

// An environment variable's value in UTF-8 (on Windows read wide); empty when it is unset.
std::string EnvironmentVariable(const char* name);
// Environment variables by name, as EnvironmentVariable gives them; tests hand in their own.
using Environment = std::function<std::string(const char* name)>;

// The per-user folder where the application keeps config.ini and looks for its COMn links
// when it is started from the menu, whose working directory is nobody's choice. On POSIX
// $XDG_CONFIG_HOME/vorn, or $HOME/.config/vorn when XDG_CONFIG_HOME is unset, empty or not
// absolute (such a value is to be ignored); without HOME the password database's home folder
// is used. On Windows %APPDATA%\vorn, the user's roaming application data. Empty when there
// is no such folder at all.
std::string UserFolderPath(const Environment& environment = EnvironmentVariable);

// Makes the folder, and its missing parents (with mode 0700 on POSIX), and makes it the
// working directory. A failure (kSystem) has a one-line reason, beginning in lower case.
Status EnterUserFolder(const std::string& path);

// What isspace takes for white space in the "C" locale, whatever locale the process runs in:
// ' ', '\t', '\n', '\v', '\f' and '\r'. Takes a character, or getc's result.
constexpr bool IsSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The one reading of a decimal number in the program's texts: digits up to the first other
// character, after an optional sign where the form takes one, after white space where it
// takes that too (as the runtime library's strtol reads it). Each reader decides what it
// makes of the number: its range, what may follow it.
enum class DecimalForm {
  kDigits,  // digits alone
  kSigned,  // an optional + or -, then digits
  kSpaced,  // white space, an optional sign, then digits
};

struct Decimal {
  bool negative = false;        // a minus sign came before the digits
  std::size_t digits = 0;       // how many; 0 when there is no number
  std::size_t end = 0;          // the index after the last character read
  std::uint64_t magnitude = 0;  // the digits' value, UINT64_MAX when it is larger
  std::uint32_t wrapped = 0;    // the digits' value modulo 2^32
};

Decimal ReadDecimal(std::string_view text, DecimalForm form);

// The runtime library's text-to-number conversion, without its undefined overflow.
// Leading white space skipped, an optional sign, then decimal digits up to the first other
// character; 0 when there are no digits. Wraps modulo 2^32 instead of overflowing.
std::int32_t DecimalPrefix(std::string_view text);

// The one reading of a COMn name, the number of a serial port: "COM" in any case, then the
// decimal number from the fourth character on. What a platform opens by such a name, and
// what the settings take from a port text, are decided from this (os/serial_device.h,
// settings/port_settings.h).
struct ComName {
  bool com = false;          // the name begins with COM, in any case
  bool capitals = false;     // ... written COM
  Decimal number;            // the digits from the fourth character; end counts from there
  bool whole = false;        // there are digits and nothing follows them
  bool leadingZero = false;  // the first digit is 0
};

ComName ReadComName(std::string_view name);

}  // namespace vorn::platform
