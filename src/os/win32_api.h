#pragma once
// <windows.h>, and the system headers that need it, for every Win32 file of the program: no
// other file includes them.
//
// The platform layer gives the core the names the design uses (EV_RXCHAR, PURGE_*, NOPARITY,
// RTS_CONTROL_ENABLE, WM_USER, PostMessage...) as typed constants and functions in
// vorn::platform. <windows.h> defines the same names as macros, which would rewrite those
// declarations and every use of them. So the macros are taken here as constants of
// vorn::platform::win32 and then undefined: after this header the names mean the platform
// layer's, in whichever order the headers come, and code that needs the system's value says
// win32::kName. serial_device_win32.cpp checks that both agree. The system headers that use
// those macros come here too, before they are taken away.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <winsock2.h>  // before <windows.h>
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <devguid.h>
#include <setupapi.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <string_view>

namespace vorn::platform::win32 {

inline constexpr ::DWORD kEvRxChar = EV_RXCHAR;
inline constexpr ::DWORD kPurgeTxAbort = PURGE_TXABORT, kPurgeRxAbort = PURGE_RXABORT,
                         kPurgeTxClear = PURGE_TXCLEAR, kPurgeRxClear = PURGE_RXCLEAR;
inline constexpr ::DWORD kMaxDword = MAXDWORD;
inline constexpr ::BYTE kNoParity = NOPARITY, kOddParity = ODDPARITY, kEvenParity = EVENPARITY,
                        kMarkParity = MARKPARITY, kSpaceParity = SPACEPARITY;
inline constexpr ::BYTE kOneStopBit = ONESTOPBIT, kOne5StopBits = ONE5STOPBITS,
                        kTwoStopBits = TWOSTOPBITS;
inline constexpr ::DWORD kRtsControlDisable = RTS_CONTROL_DISABLE,
                         kRtsControlEnable = RTS_CONTROL_ENABLE,
                         kRtsControlHandshake = RTS_CONTROL_HANDSHAKE;
inline constexpr ::DWORD kDtrControlDisable = DTR_CONTROL_DISABLE,
                         kDtrControlEnable = DTR_CONTROL_ENABLE;
inline constexpr ::UINT kWmUser = WM_USER;
// The windows' names that the program's resources and system menu also define, and the
// progress bar's messages, made from WM_USER.
inline constexpr ::UINT kPbmSetRange32 = PBM_SETRANGE32, kPbmSetPos = PBM_SETPOS,
                        kPbmGetPos = PBM_GETPOS, kPbmGetRange = PBM_GETRANGE;
inline constexpr int kIdOk = IDOK, kIdCancel = IDCANCEL;
inline constexpr ::UINT kScClose = SC_CLOSE;

// The program's texts are UTF-8 inside; the system's W functions take UTF-16. Bytes that are
// not UTF-8 become U+FFFD.
inline std::wstring Utf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

inline std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace vorn::platform::win32

#undef EV_RXCHAR
#undef PURGE_TXABORT
#undef PURGE_RXABORT
#undef PURGE_TXCLEAR
#undef PURGE_RXCLEAR
#undef MAXDWORD
#undef NOPARITY
#undef ODDPARITY
#undef EVENPARITY
#undef MARKPARITY
#undef SPACEPARITY
#undef ONESTOPBIT
#undef ONE5STOPBITS
#undef TWOSTOPBITS
#undef RTS_CONTROL_DISABLE
#undef RTS_CONTROL_ENABLE
#undef RTS_CONTROL_HANDSHAKE
#undef DTR_CONTROL_DISABLE
#undef DTR_CONTROL_ENABLE
#undef WM_USER
#undef IDOK
#undef IDCANCEL
#undef SC_CLOSE
#undef PostMessage  // the system's is PostMessageA
