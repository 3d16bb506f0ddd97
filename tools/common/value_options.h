#pragma once
// Options that take a value, as --name value or --name=value, looked up in a table of
// setters that check the value and store it.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorn::tools {

template <typename Options>
using ValueSetter = std::function<bool(Options&, const std::string&)>;

template <typename Options>
using ValueOptionTable = std::map<std::string, ValueSetter<Options>>;

// Applies the option at args[i], moving i past its value when that is the next argument.
// Empty on success, else the one-line reason.
template <typename Options>
std::string ApplyValueOption(const ValueOptionTable<Options>& table,
                             const std::vector<std::string>& args, std::size_t& i,
                             Options& options) {
  const std::string& arg = args[i];
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  auto option = table.find(name);
  if (option == table.end()) return "unknown option " + name;
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    return name + " needs a value";
  }
  if (!option->second(options, value)) return "bad value for " + name + ": '" + value + "'";
  return "";
}

}  // namespace vorn::tools
