#pragma once
// The one shape of a failure in the system's own code, from the OS layer up through the port
// and the tools: what failed, the system's error number, and a text for the user. A function
// that can fail returns a Status, or a Result<T> when success also gives a value; nothing
// below the windows throws or keeps a last error aside. The hosts show the text: the
// application in a message box, the tools on standard error or in their logs.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vorn {

// What failed, as callers branch on it. The error number and the text say the rest.
enum class Failure : std::uint8_t {
  kNone,
  kOpen,          // a file or device could not be opened (System: why)
  kNotRegular,    // a path names no regular file: a directory, a pipe, a device
  kRead,          // a read failed, or ended before what was expected
  kWrite,         // a write failed, or did not go out whole
  kTooLarge,      // larger than the program takes
  kNoMemory,      // memory could not be allocated
  kThread,        // a thread could not be started
  kSpeed,         // a line speed the port cannot be opened with
  kName,          // a name that no file or device can have
  kLineSettings,  // the device does not take the line settings
  kInput,         // malformed input: a command line, a list, a settings file
  kLimit,         // a limit of the system, such as the open files a process may hold
  kSystem,        // any other call into the system (System: which error)
  kWouldBlock,    // a pipe or terminal takes nothing now: nothing went out; try again later
  kTimeout,       // what was waited for did not come in time
  kHangUp,        // the other end of a line went away
  kInterrupted,   // a stop (a signal) was asked for while waiting
};

class Error {
 public:
  Error(Failure what, int system, std::string text)
      : m_What(what), m_System(system), m_Text(std::move(text)) {}
  Error(Failure what, std::string text) : Error(what, 0, std::move(text)) {}

  Failure What() const { return m_What; }
  // errno on POSIX, GetLastError() on Windows; 0 when the system gave none.
  int System() const { return m_System; }
  // One or more lines, without the program's name or a prefix such as "error:".
  const std::string& Text() const { return m_Text; }

 private:
  Failure m_What;
  int m_System;
  std::string m_Text;
};

// Success, or the Error that stopped it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_State(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : m_State(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const { return m_State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Only after success.
  T& Value() & { return std::get<0>(m_State); }
  const T& Value() const& { return std::get<0>(m_State); }
  T&& Value() && { return std::get<0>(std::move(m_State)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // Only after a failure.
  const Error& Why() const { return std::get<1>(m_State); }
  Failure What() const { return Ok() ? Failure::kNone : Why().What(); }
  int System() const { return Ok() ? 0 : Why().System(); }

 private:
  std::variant<T, Error> m_State;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Error error) : m_Error(std::move(error)), m_Failed(true) {}
  template <class T>
  Status(const Result<T>& result) : Status(result.Ok() ? Status() : Status(result.Why())) {}

  bool Ok() const { return !m_Failed; }
  explicit operator bool() const { return Ok(); }

  // Only after a failure.
  const Error& Why() const { return m_Error; }
  Failure What() const { return m_Failed ? m_Error.What() : Failure::kNone; }
  int System() const { return m_Failed ? m_Error.System() : 0; }

 private:
  Error m_Error{Failure::kNone, {}};
  bool m_Failed = false;
};

}  // namespace vorn
