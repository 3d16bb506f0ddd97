/*
 * Holds the program's version data as one compile-time constant, with the version both as numbers
 * and as text.
 */
#pragma once
// The program's version data.

#include <array>
#include <string_view>

namespace vorn::res {

struct VersionInfo {
  std::array<int, 4> fileVersion;
  std::array<int, 4> productVersion;
  int language;  // US English
  int codePage;
  std::string_view fileVersionText;
  std::string_view productVersionText;
  std::string_view fileDescription;
  std::string_view internalName;
  std::string_view originalFilename;
  std::string_view productName;
  std::string_view companyName;
  std::string_view legalTrademarks;
};

// The values go by position, so they must follow the member order; two swapped texts would still
// compile. Nothing derives the text from the numbers: a change to {1, 0, 0, 1} needs the same
// change in "1, 0, 0, 1".
inline constexpr VersionInfo kVersionInfo{{1, 0, 0, 1},
                                          {1, 0, 0, 1},
                                          0x0409,
                                          1200,
                                          "1, 0, 0, 1",
                                          "1, 0, 0, 1",
                                          "vorn MFC Application",
                                          "vorn",
                                          "vorn.EXE",
                                          "vorn Application",
                                          "",
                                          ""};

}  // namespace vorn::res
