// The program's string table.
#include "res/string_table.h"

#include <string_view>

#include "res/resource_ids.h"

namespace vorn::res {
namespace {

struct Entry {
  int id;
  std::string_view text;
};

constexpr Entry kStrings[] = {
    {IDS_ABOUTBOX, "&About vorn..."},
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
};

}  // namespace

std::string LoadString(int id) {
  for (const Entry& e : kStrings) {
    if (e.id == id) return std::string(e.text);
  }
  return {};
}

}  // namespace vorn::res
