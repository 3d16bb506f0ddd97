// Any file given to vorn-image: the ELF and Intel HEX readers never crash or read outside
// the file, each refusal is one line, and what is read spans at most kMaxImageSpan bytes
// without passing 4 GiB.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vorn-image/image_input.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInput(const vorn::Result<vorn::tools::ImageInput>& read) {
  if (!read) {
    const std::string& error = read.Why().Text();
    Check(error.size() <= 200);
    for (char c : error) Check(static_cast<unsigned char>(c) >= 0x20);
    return;
  }
  const vorn::tools::ImageInput& in = read.Value();
  Check(!in.bytes.empty());
  Check(in.bytes.size() <= vorn::tools::kMaxImageSpan);
  Check(std::uint64_t(in.load) + in.bytes.size() <= 0x100000000ull);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  CheckInput(vorn::tools::ReadElf(file));
  CheckInput(vorn::tools::ReadHex(file));
  CheckInput(vorn::tools::ReadBinary(file, size ? data[0] * 0x01000000u : 0));
  return 0;
}
