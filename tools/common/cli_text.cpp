// Numbers and texts of the command-line tools.
#include "common/cli_text.h"

#include <charconv>
#include <cstdio>

#include "os/os.h"

namespace vorn::tools {

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max) {
  const platform::Decimal d = platform::ReadDecimal(text, platform::DecimalForm::kDigits);
  if (d.digits == 0 || d.digits != text.size() || d.magnitude > max) return std::nullopt;
  return d.magnitude;
}

std::optional<double> ParseSeconds(std::string_view text, double max) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value <= max)) {
    return std::nullopt;
  }
  return value;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void Escape(std::string& quoted, unsigned code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
  quoted += escaped;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      Escape(quoted, byte);
    } else if (byte >= 0x80) {
      // A name is bytes, not always UTF-8: a byte that starts no well-formed sequence is
      // written as the lone surrogate U+DC80 to U+DCFF, so the text stays UTF-8 and a reader
      // gets the byte back (as Python's "surrogateescape" does).
      if (const std::size_t length = Utf8Length(text, at)) {
        quoted.append(text, at, length);
        at += length;
        continue;
      }
      Escape(quoted, 0xDC00 + byte);
    } else {
      quoted += c;
    }
    ++at;
  }
  return quoted + "\"";
}

std::string TerminalText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(text, at);
      // U+0080 to U+009F are controls too (U+009B starts a sequence on some terminals).
      const bool control =
          length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
      if (length != 0 && !control) {
        shown.append(text, at, length);
        at += length;
        continue;
      }
    }
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += static_cast<char>(byte);
    }
    ++at;
  }
  return shown;
}

std::string FormatRate(double bytesPerSecond) {
  char text[64];
  // The unit goes by the rounded figure, so that 999.97 kB/s reads "1.0 MB/s".
  if (bytesPerSecond >= 999.95e3) {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
  } else if (bytesPerSecond >= 999.5) {
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}

}  // namespace vorn::tools
