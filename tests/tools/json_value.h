#pragma once
// Just enough of a JSON reader for the tests to check what the tools write: strict about the
// grammar (RFC 8259), loose about nothing.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing_support {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue>;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string, or a number as written
  JsonArray array;
  JsonObject object;

  bool Has(const std::string& key) const { return object.count(key) > 0; }
  const JsonValue& operator[](const std::string& key) const { return object.at(key); }
};

// The value text holds, alone but for white space; none when it is not JSON.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace vorn::testing_support
