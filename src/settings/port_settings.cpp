// The port settings and config.ini.
#include "settings/port_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/os.h"

namespace vorn {
namespace {

constexpr std::size_t kTokenLimit = 31;  // the reader's token buffer holds 32 with its end

using platform::File;
using platform::IsSpace;

// The number the speed text begins with, as DecimalPrefix reads it; 0 (no speed) when it is
// negative or beyond 32 bits, so that "-1" does not open the port at 4294967295 bit/s.
std::int32_t SpeedOf(std::string_view text) {
  const platform::Decimal d = platform::ReadDecimal(text, platform::DecimalForm::kSpaced);
  if (d.negative || d.magnitude > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(d.magnitude);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A text as it is kept: it ends at a NUL, as the C string it is written from does, and holds
// at most limit characters.
std::string TextItem(std::string_view text, std::size_t limit) {
  text = text.substr(0, text.find('\0'));
  return std::string(Trimmed(text.substr(0, limit)));
}

// A signed decimal at the token's start, clamped to 32 bits; none when it has no digits.
std::optional<std::int32_t> TokenNumber(std::string_view token) {
  const platform::Decimal d = platform::ReadDecimal(token, platform::DecimalForm::kSigned);
  if (d.digits == 0) return std::nullopt;
  const auto capped =
      static_cast<std::int64_t>(std::min<std::uint64_t>(d.magnitude, std::uint64_t{1} << 32));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      d.negative ? -capped : capped, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max()));
}

// The seven items in file order, each one text; how they are cut out of the file differs.
using Items = std::vector<std::string_view>;

// Runs of characters that are not white space, as many as there are up to seven.
Items TokensOf(std::string_view content) {
  Items tokens;
  std::size_t at = 0;
  while (tokens.size() < 7) {
    while (at < content.size() && IsSpace(content[at])) ++at;
    if (at == content.size()) break;
    std::size_t from = at;
    while (at < content.size() && !IsSpace(content[at])) ++at;
    tokens.push_back(content.substr(from, at - from));
  }
  return tokens;
}

// The lines of the file without their line ends; the last may lack its LF.
Items LinesOf(std::string_view content) {
  Items lines;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    lines.push_back(content.substr(0, end));
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

bool IsOneNumber(std::string_view line) {
  std::string_view token = Trimmed(line);
  return TokenNumber(token) &&
         std::none_of(token.begin(), token.end(), [](char c) { return IsSpace(c); });
}

// Seven lines with a number alone on the second and third: the form every writer produces,
// read one item a line, so that an empty text or one with a blank keeps its place.
bool IsWrittenForm(const Items& lines) {
  return lines.size() == 7 && IsOneNumber(lines[1]) && IsOneNumber(lines[2]);
}

void ReadText(const Items& items, std::size_t index, std::string& field,
              const std::string& fallback, std::size_t limit = kTokenLimit) {
  field = index < items.size() ? TextItem(items[index], limit) : fallback;
}

void ReadNumber(const Items& items, std::size_t index, std::int32_t& field) {
  if (index >= items.size()) return;
  if (std::optional<std::int32_t> n = TokenNumber(Trimmed(items[index]))) field = *n;
}

// The whole file; false when it cannot be read (a directory, say: opened but not readable).
bool ReadAll(std::FILE* file, std::string& content) {
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, file)) content.append(chunk, n);
  return !std::ferror(file);
}

// "cannot write /home/ann/config.ini: Permission denied": the file as the user would find it.
Error CannotWrite(Failure what, int error, const std::string& path) {
  std::error_code failed;
  const std::filesystem::path file = std::filesystem::absolute(platform::PathOf(path), failed);
  return Error(
      what, error,
      "cannot write " + (failed ? path : platform::Utf8Of(file)) + ": " + std::strerror(error));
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

Status ReadSettingsFile(const std::string& path, PortSettings& settings) {
  const std::string cannot = "cannot read the settings file " + path;
  errno = 0;
  File file(platform::OpenFile(path, "r"));
  if (!file) return Error(Failure::kOpen, errno, cannot);
  std::string content;
  if (!ReadAll(file.get(), content)) return Error(Failure::kRead, errno, cannot);
  Items lines = LinesOf(content);
  const Items items = IsWrittenForm(lines) ? lines : TokensOf(content);

  const PortSettings defaults = DefaultPortSettings();
  PortSettings read = settings;
  ReadText(items, 0, read.m_DataBitsText, defaults.m_DataBitsText);
  ReadNumber(items, 1, read.m_Echo);
  ReadNumber(items, 2, read.m_FlowControl);
  ReadText(items, 3, read.m_ParityText, defaults.m_ParityText);
  // A /dev/serial/by-id name is about 64 characters: cut to 31, it would open nothing.
  ReadText(items, 4, read.m_PortText, defaults.m_PortText, kPortTextLimit + 1);
  ReadText(items, 5, read.m_SpeedText, defaults.m_SpeedText);
  ReadText(items, 6, read.m_StopBitsText, defaults.m_StopBitsText);
  settings = read;
  return {};
}

Status LoadSettings(PortSettings& settings, const std::string& path) {
  Status saved;
  if (!ReadSettingsFile(path, settings)) {
    PortSettings defaults = DefaultPortSettings();
    defaults.m_PortNumber = settings.m_PortNumber;
    defaults.m_BaudRate = settings.m_BaudRate;
    settings = defaults;
    saved = SaveSettings(settings, path);
  }
  DeriveSettings(settings);
  return saved;
}

Status SaveSettings(const PortSettings& s, const std::string& path) {
  errno = 0;
  File file(platform::OpenFile(path, "w"));
  if (!file) return CannotWrite(Failure::kOpen, errno != 0 ? errno : EACCES, path);
  std::fprintf(file.get(), "%s\n", s.m_DataBitsText.c_str());
  std::fprintf(file.get(), "%d\n", s.m_Echo);
  std::fprintf(file.get(), "%d\n", s.m_FlowControl);
  std::fprintf(file.get(), "%s\n", s.m_ParityText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_PortText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_SpeedText.c_str());
  std::fprintf(file.get(), "%s\n", s.m_StopBitsText.c_str());
  // A full disk shows only here.
  const bool failed = std::ferror(file.get()) != 0;
  errno = 0;
  if (std::fclose(file.release()) != 0 || failed) {
    return CannotWrite(Failure::kWrite, errno != 0 ? errno : EIO, path);
  }
  return {};
}

void DeriveSettings(PortSettings& s) {
  // A USB adapter gets COM3 and above, often above COM9: the whole number counts, not its
  // first digit (Com12 was port 1). Whatever the first three characters are.
  const platform::Decimal number = platform::ReadComName(s.m_PortText).number;
  if (number.digits > 0 && number.magnitude >= 1 && number.magnitude <= kPortNumberMax) {
    s.m_PortNumber = static_cast<std::int32_t>(number.magnitude);
  }
  s.m_BaudRate = SpeedOf(s.m_SpeedText);
}

}  // namespace vorn
