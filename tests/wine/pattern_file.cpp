// Writes a file of the stream that a seed fixes (line_pattern.h), for a download under Wine
// whose every byte the simulated target checks. A Linux program, like the pty peer.
//
//   pattern_file PATH SIZE SEED

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "line_pattern.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pattern_file PATH SIZE SEED\n");
    return 2;
  }
  const auto size = std::strtoul(argv[2], nullptr, 10);
  vorn::wine_line::Pattern pattern(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = pattern.Next();
  std::FILE* file = std::fopen(argv[1], "wb");
  const bool written = file && (bytes.empty() || std::fwrite(bytes.data(), size, 1, file) == 1);
  if (!file || std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
