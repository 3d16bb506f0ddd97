// vorn-image: puts the loader's header in front of a payload (firmware/loader/vorn_image.h),
// so that the file vorn serves tells the loader its size, where it goes and its CRC-32.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "vorn_image.h"

namespace {

const char kUsage[] =
    "Usage: vorn-image --load ADDRESS [--entry ADDRESS] PAYLOAD OUTPUT\n"
    "Writes OUTPUT: the 24-byte image header, then PAYLOAD's bytes. ADDRESS is decimal or\n"
    "0x hexadecimal; the entry defaults to the load address with bit 0 set (Thumb code that\n"
    "starts at the payload's first byte).\n";

// The whole text must be a number that fits 32 bits: empty text leaves end at text, trailing
// characters leave *end non-zero, and 0x100000000 is over the limit. errno is cleared first
// because strtoull sets it on overflow but does not reset it on success.
std::optional<std::uint32_t> Address(const char* text) {
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Returns 1 so that main can print the reason and end with one return statement.
int Fail(const std::string& why) {
  std::fprintf(stderr, "vorn-image: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint32_t> load, entry;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((arg == "--load" || arg == "--entry") && i + 1 < argc) {
      std::optional<std::uint32_t> value = Address(argv[++i]);
      if (!value) return Fail("bad address for " + arg + ": '" + argv[i] + "'\n" + kUsage);
      (arg == "--load" ? load : entry) = value;
      continue;
    }
    files.push_back(arg);
  }
  if (!load || files.size() != 2) return Fail(std::string("missing arguments\n") + kUsage);
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Fail("cannot read " + files[0] + ": " + std::strerror(errno));
  const std::vector<std::uint8_t> payload{std::istreambuf_iterator<char>(in), {}};
  // The header takes the size as 32 bits, so a larger payload would have its size cut by the cast
  // below.
  if (payload.size() > 0xFFFFFFFFu) return Fail(files[0] + " is too large");

  std::uint8_t header[VORN_IMAGE_HEADER_SIZE];
  // A load address of 0x08008000 gives the default entry 0x08008001. An entry given by the user is
  // passed on as it is, bit 0 included, and a given 0 counts as given.
  vorn_image_make(header, payload.data(), static_cast<std::uint32_t>(payload.size()), *load,
                  entry ? *entry : (*load | 1u));
  // Opened after the payload is read and its size checked, so a failure up to here leaves an
  // existing output file as it was.
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(payload.data()),
            static_cast<std::streamsize>(payload.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers them all.
  if (!out.flush()) return Fail("cannot write " + files[1] + ": " + std::strerror(errno));
  return 0;
}
