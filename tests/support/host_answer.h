#pragma once
// What a host serving file answers to one request frame, for test-side hosts that play
// vorn's part: the probe's reply, a block of file bytes with 0xFF past the end, nothing else.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::testing_support {

inline std::vector<std::uint8_t> HostAnswer(const std::vector<std::uint8_t>& request,
                                            const std::vector<std::uint8_t>& file) {
  if (request[1] == 0x01) return {0x02, 0x01, 0x0A, 0x03};
  if (request[1] != 0x02) return {};
  const std::size_t length = request[2] | request[3] << 8;
  const std::size_t offset =
      request[4] | request[5] << 8 | request[6] << 16 | std::size_t{request[7]} << 24;
  std::vector<std::uint8_t> answer(length + 3, 0xFF);
  answer[0] = answer[1] = 0x02;
  for (std::size_t i = 0; i < length && offset + i < file.size(); ++i) {
    answer[2 + i] = file[offset + i];
  }
  answer.back() = 0x03;
  return answer;
}

}  // namespace vorn::testing_support
