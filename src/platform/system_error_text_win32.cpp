// The system's message for the error, as FormatMessage gives it.

#include "platform/system_error_text.h"
#include "platform/win32_api.h"

namespace vorn::platform {
namespace {

std::string SystemMessage(::DWORD error) {
  // Wide, so that a message in the user's language is not turned into the ANSI code page.
  wchar_t* text = nullptr;
  const ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = win32::Utf8(std::wstring_view(text ? text : L"", text ? length : 0));
  ::LocalFree(text);
  for (char& c : message) {
    if (c == '\r' || c == '\n') c = ' ';  // some messages span lines
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(error);
  return message;
}

}  // namespace

std::string SystemErrorText(int error) {
  return SystemMessage(static_cast<::DWORD>(error));
}

std::string DeviceOpenErrorText(int error, const std::string&) {
  const auto code = static_cast<::DWORD>(error);
  switch (code) {
    case ERROR_INVALID_FUNCTION:  // what the driver says of a file or pipe asked for comm state
      return "it is not a serial device";
    case ERROR_ACCESS_DENIED:  // the system's answer while another program has the port open
      return SystemMessage(code) + "\nhint: a port is refused so while another program has it open";
    default:
      return SystemMessage(code);
  }
}

}  // namespace vorn::platform
