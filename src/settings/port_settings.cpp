#include "settings/port_settings.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/c_locale.h"
#include "platform/decimal_prefix.h"
#include "platform/stdio_file.h"

namespace vorn {
namespace {

constexpr std::size_t kTokenLimit = 31;  // the reader's token buffer holds 32 with its end

using platform::File;
using platform::IsSpace;

// The next run of non-space characters, cut to 31; the rest of an overlong run is skipped so
// that the items after it keep their places.
std::optional<std::string> NextToken(std::FILE* file) {
  int c = std::getc(file);
  while (c != EOF && IsSpace(c)) c = std::getc(file);
  if (c == EOF) return std::nullopt;
  std::string token;
  for (; c != EOF && !IsSpace(c); c = std::getc(file)) {
    if (token.size() < kTokenLimit) token.push_back(static_cast<char>(c));
  }
  return token;
}

// A signed decimal at the token's start, clamped to 32 bits; none when it has no digits.
std::optional<std::int32_t> TokenNumber(const std::string& token) {
  std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (i >= token.size() || token[i] < '0' || token[i] > '9') return std::nullopt;
  bool negative = token[0] == '-';
  std::int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (token[i] - '0'), std::int64_t{1} << 32);
  }
  if (negative) value = -value;
  value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(value);
}

void ReadText(std::FILE* file, std::string& field, const std::string& fallback) {
  std::optional<std::string> token = NextToken(file);
  field = token ? *token : fallback;
}

void ReadNumber(std::FILE* file, std::int32_t& field) {
  std::optional<std::string> token = NextToken(file);
  if (!token) return;
  if (std::optional<std::int32_t> n = TokenNumber(*token)) field = *n;
}

}  // namespace

PortSettings DefaultPortSettings() {
  return PortSettings{.m_PortText = "Com1",
                      .m_SpeedText = "115200",
                      .m_StopBitsText = "1",
                      .m_ParityText = "None",
                      .m_DataBitsText = "8",
                      .m_Echo = 0,
                      .m_FlowControl = 0};
}

bool ReadSettingsFile(const std::string& path, PortSettings& settings) {
  File file(std::fopen(path.c_str(), "r"));
  if (!file) return false;
  const PortSettings defaults = DefaultPortSettings();
  PortSettings read = settings;
  ReadText(file.get(), read.m_DataBitsText, defaults.m_DataBitsText);
  ReadNumber(file.get(), read.m_Echo);
  ReadNumber(file.get(), read.m_FlowControl);
  ReadText(file.get(), read.m_ParityText, defaults.m_ParityText);
  ReadText(file.get(), read.m_PortText, defaults.m_PortText);
  ReadText(file.get(), read.m_SpeedText, defaults.m_SpeedText);
  ReadText(file.get(), read.m_StopBitsText, defaults.m_StopBitsText);
  if (std::ferror(file.get())) return false;  // a directory, say: opened but not readable
  settings = read;
  return true;
}

void LoadSettings(PortSettings& settings, const std::string& path) {
  if (!ReadSettingsFile(path, settings)) {
    PortSettings defaults = DefaultPortSettings();
    defaults.m_PortNumber = settings.m_PortNumber;
    defaults.m_BaudRate = settings.m_BaudRate;
    settings = defaults;
    SaveSettings(settings, path);
  }
  DeriveSettings(settings);
}

void SaveSettings(const PortSettings& s, const std::string& path) {
  File file(std::fopen(path.c_str(), "w"));
  if (!file) return;
  std::fprintf(file.get(), "%s\n", s.m_DataBitsText.c_str());
  std::fprintf(file.get(), "%d\n", s.m_Echo);
  std::fprintf(file.get(), "%d\n", s.m_FlowControl);
  std::fprintf(file.get(), "%s\n", s.m_ParityText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_PortText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_SpeedText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_StopBitsText.c_str());
}

void DeriveSettings(PortSettings& s) {
  if (s.m_PortText.size() >= 4 && s.m_PortText[3] >= '1' && s.m_PortText[3] <= '4') {
    s.m_PortNumber = s.m_PortText[3] - '0';
  }
  s.m_BaudRate = platform::DecimalPrefix(s.m_SpeedText);
}

}  // namespace vorn
