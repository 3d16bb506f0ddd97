#include "json_value.h"

#include <cstdlib>
#include <cstring>

namespace vorn::testing_support {
namespace {

// JSON text is UTF-8 (RFC 8259, 8.1): well-formed, without overlong forms or surrogates.
bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto b = [&](std::size_t i) {
      return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = b(0);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((b(i) & 0xC0) != 0x80) return false;
    }
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) ||
        (lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) > 0x8F)) {
      return false;
    }
    at += length;
  }
  return true;
}

// The UTF-8 form of a code point below U+0800, which is all the tools escape.
void AppendUtf8(std::string& out, long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value) {
    if (!Value(value)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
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
        return Word("null");
      default:
        v.kind = JsonValue::Kind::kNumber;
        return Number(v);
    }
  }

  bool Object(JsonObject& object) {
    ++at_;
    if (Take('}')) return true;
    do {
      std::string key;
      Space();
      if (at_ >= text_.size() || text_[at_] != '"' || !String(key) || !Take(':')) return false;
      if (object.count(key) || !Value(object[key])) return false;  // no key twice
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonArray& array) {
    ++at_;
    if (Take(']')) return true;
    do {
      if (!Value(array.emplace_back())) return false;
    } while (Take(','));
    return Take(']');
  }

  bool String(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      static const std::string kSimple = "\"\\/bfnrt";
      static const std::string kMeans = "\"\\/\b\f\n\r\t";
      if (std::size_t i = kSimple.find(e); i != std::string::npos) {
        out += kMeans[i];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        std::string hex = text_.substr(at_, 4);
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        long code = std::strtol(hex.c_str(), nullptr, 16);
        // The tools escape control characters and bytes that are not UTF-8 (as U+00XX).
        if (code >= 0x100) return false;
        AppendUtf8(out, code);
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
  if (!IsUtf8(text) || !Reader(text).Document(value)) return std::nullopt;
  return value;
}

}  // namespace vorn::testing_support
