// Just enough of a JSON reader for the tests.
#include "json_value.h"

#include <cstdlib>
#include <cstring>

namespace vorn::testing_support {
namespace {

// A recursive descent parser: at_ is the next unread byte, and each method moves it past what it
// accepts. A false result ends the whole parse, so nothing is rewound and a value may be left half
// filled. It keeps a reference, so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value) {
    if (!Value(value)) return false;
    Space();
    // Anything but white space after the value makes the text invalid, as in "1 2".
    return at_ == text_.size();
  }

 private:
  // strchr also finds the string's closing NUL, so without the last test a NUL byte in the text
  // would pass as white space.
  void Space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_] != '\0') ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Matches a prefix alone: "truex" is taken as true, and the x then fails in whoever reads on.
  // Near the end of the text compare sees fewer than n characters and reports a difference.
  bool Word(const char* word) {
    std::size_t n = std::strlen(word);
    if (text_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }

  bool Value(JsonValue& v) {
    Space();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        v.kind = JsonValue::Kind::kObject;
        return Object(v.object);
      case '[':
        v.kind = JsonValue::Kind::kArray;
        return Array(v.array);
      case '"':
        v.kind = JsonValue::Kind::kString;
        return String(v.text);
      case 't':
      case 'f':
        v.kind = JsonValue::Kind::kBool;
        v.boolean = text_[at_] == 't';
        return Word(v.boolean ? "true" : "false");
      case 'n':
        // The kind is not set here; it is kNull because callers pass a fresh value.
        return Word("null");
      default:
        v.kind = JsonValue::Kind::kNumber;
        return Number(v);
    }
  }

  bool Object(JsonObject& object) {
    // Value has looked at the opening brace but not consumed it. Array and String start the same
    // way.
    ++at_;
    if (Take('}')) return true;
    do {
      std::string key;
      Space();
      if (at_ >= text_.size() || text_[at_] != '"' || !String(key) || !Take(':')) return false;
      // The key must be looked up before object[key], which inserts it and would make each key
      // seem a duplicate.
      if (object.count(key) || !Value(object[key])) return false;  // no key twice
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonArray& array) {
    ++at_;
    if (Take(']')) return true;
    do {
      // A comma must be followed by a value: in "[1,]" the bracket falls through to Number, which
      // refuses it.
      if (!Value(array.emplace_back())) return false;
    } while (Take(','));
    return Take(']');
  }

  // One well-formed UTF-8 sequence (RFC 3629) from the byte before at_, onto out.
  bool Utf8(std::string& out) {
    const std::size_t start = at_ - 1;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[start + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds hold for the second byte alone; later ones may be 0x80 to 0xBF. After 0xE0 and
    // 0xF0 the higher low bound shuts out overlong forms, after 0xED the lower high bound shuts
    // out surrogates, and after 0xF4 it stops at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : low;
      high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : low;
      high = lead == 0xF4 ? 0x8F : high;
    } else {
      return false;
    }
    // The length is tested first, so byte(1) is not read past the end of the text.
    if (start + length > text_.size() || byte(1) < low || byte(1) > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    }
    out.append(text_, start, length);
    at_ = start + length;
    return true;
  }

  bool String(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (static_cast<unsigned char>(c) >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      static const std::string kSimple = "\"\\/bfnrt";
      static const std::string kMeans = "\"\\/\b\f\n\r\t";
      // The two strings run in parallel: n is at index 5 in kSimple, and a line feed is at index 5
      // in kMeans.
      if (std::size_t i = kSimple.find(e); i != std::string::npos) {
        out += kMeans[i];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        std::string hex = text_.substr(at_, 4);
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        long code = std::strtol(hex.c_str(), nullptr, 16);
        // The tools escape control characters, and a byte 0xXX that is not UTF-8 as the
        // lone surrogate \udcXX; that byte is what it stands for.
        if (code >= 0xDC80 && code <= 0xDCFF) {
          code -= 0xDC00;
        } else if (code >= 0x80) {
          return false;
        }
        out += static_cast<char>(code);
        at_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }

  bool Number(JsonValue& v) {
    const std::size_t start = at_;
    auto digits = [&] {
      std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      // Nothing is read after a leading zero, so "012" stops at the 1 and the caller fails on the
      // rest.
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    v.text = text_.substr(start, at_ - start);
    v.number = std::strtod(v.text.c_str(), nullptr);
    return true;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(const std::string& text) {
  JsonValue value;
  if (!Reader(text).Document(value)) return std::nullopt;
  return value;
}

}  // namespace vorn::testing_support
