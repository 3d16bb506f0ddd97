#pragma once
// The seven port settings the user chooses, kept in config.ini in the working directory,
// and the two numbers derived from them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/result.h"

namespace vorn {

struct PortSettings {
  std::string m_PortText;
  std::string m_SpeedText;
  std::string m_StopBitsText;
  std::string m_ParityText;
  std::string m_DataBitsText;
  std::int32_t m_Echo = 0;         // stored and shown, never given to the port
  std::int32_t m_FlowControl = 0;  // 0 None, 1 Xon/Xoff, 2 RTS, 3 Xon/RTS, -1 none chosen
  std::int32_t m_PortNumber = 0;   // 1 to 255; 0 = not set
  std::int32_t m_BaudRate = 0;
};

inline constexpr const char* kSettingsFile = "config.ini";
// The highest port number a port text gives: Windows numbers its COM ports up to 255.
inline constexpr std::int32_t kPortNumberMax = 255;
// The longest port text a port opens: more than any path a system gives a device (a
// /dev/serial/by-id name is about 64 characters), so only a damaged file reaches it.
inline constexpr std::size_t kPortTextLimit = 4096;

// The first-run values: 8, 0, 0, None, Com1, 115200, 1 (numbers not derived).
PortSettings DefaultPortSettings();

// Reads the seven items in the file's order. A file of seven lines (the last may lack its line
// end; CR LF reads as LF) with a number alone on lines 2 and 3, as SaveSettings writes it, is
// read one item a line, so that an empty text or a text with a blank keeps its place; blanks
// around an item are not part of it. Any other file is read by white-space separated tokens.
// A text is cut to 31 characters and ends at a NUL, but the port text is kept whole up to
// kPortTextLimit (one character more marks a longer one, which the port refuses to open);
// a missing text item takes its default, a
// missing or non-numeric number item leaves its field. Failure::kOpen or kRead, with the C
// library's error number and nothing changed, when the file cannot be read.
Status ReadSettingsFile(const std::string& path, PortSettings& settings);

// Reads config.ini, or on first run sets the defaults and writes them; then derives. The
// failure is SaveSettings' when the first-run file could not be written.
Status LoadSettings(PortSettings& settings, const std::string& path = kSettingsFile);
// Rewrites the file whole; when it cannot be opened for writing nothing is written.
// Failure::kOpen or kWrite with the C library's error number and the text "cannot write
// <the file's full path>: <its message>"; the settings in memory hold all the same.
Status SaveSettings(const PortSettings& settings, const std::string& path = kSettingsFile);
// m_PortNumber from the decimal number that starts at the port text's fourth character
// (1 to 255, else unchanged: Com12 gives 12, Com gives nothing) and m_BaudRate from the
// number the speed text begins with (0 when negative or beyond 32 bits).
void DeriveSettings(PortSettings& settings);

}  // namespace vorn
