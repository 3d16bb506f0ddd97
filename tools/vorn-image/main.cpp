// vorn-image: makes the file vorn serves to the target's loader or bootloader: the 24-byte
// header (firmware/loader/vorn_image.h), then the payload, from an ELF file, Intel HEX or a
// raw binary.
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

#include "vorn-image/image_input.h"
#include "vorn_image.h"

namespace {

using namespace vorn::tools;
using vorn::Result;

// Turns one input file into a header followed by its payload. The arguments are gathered first,
// then the whole input is read into memory, its format is told from its bytes, and the matching
// reader gives one ImageInput from which both parts are written. Whether --load is required or
// refused depends on that format, so it is judged only after the read. The output is opened last,
// so an input that is refused leaves an existing output file as it was. Failures end in Fail,
// whose 1 becomes the exit status.
const char kUsage[] =
    "Usage: vorn-image [--load ADDRESS] [--entry ADDRESS] INPUT OUTPUT\n"
    "Writes OUTPUT, the file to serve with vorn: the 24-byte image header (size, load\n"
    "address, entry, CRC-32), then the payload.\n"
    "\n"
    "INPUT is one of:\n"
    "  an ELF file      its loadable segments, at their physical (load) addresses; the\n"
    "                   entry is the file's\n"
    "  Intel HEX        its data records; the entry from a start address record\n"
    "  a raw binary     anything else; --load gives its address\n"
    "Gaps between segments or records are filled with 0xFF.\n"
    "\n"
    "  --load ADDRESS   where a raw binary's first byte goes (only for raw binaries)\n"
    "  --entry ADDRESS  the entry instead of the file's; without one either, the load\n"
    "                   address with bit 0 set (Thumb code at the first byte)\n"
    "  -V, --version    print the version\n"
    "  --help           this text\n"
    "ADDRESS is decimal or 0x hexadecimal. Exit status: 0 written, 1 an error.\n";

std::optional<std::uint32_t> Address(const char* text) {
  // strtoull sets errno on overflow but does not clear it on success, so a value left from before
  // would reject a good address.
  errno = 0;
  char* end = nullptr;
  // strtoull takes a minus sign and wraps the result: "-18446744073709551615" would come back as 1
  // and pass the range check below.
  if (*text == '-') return std::nullopt;
  unsigned long long value = std::strtoull(text, &end, 0);
  // Refuses text with no digits (end has not moved), trailing characters as in "0x10k", and values
  // past 32 bits such as 0x100000000.
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "vorn-image: %s\n", why.c_str());
  return 1;
}

int Usage(const std::string& why) {
  return Fail(why + "\nTry 'vorn-image --help'.");
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kElf:
      return "ELF";
    case ImageFormat::kHex:
      return "Intel HEX";
    case ImageFormat::kBinary:
      break;
  }
  return "raw binary";
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint32_t> load, entry;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && (arg == "-V" || arg == "--version")) {
      std::printf("vorn-image %s\n", VORN_VERSION);
      return 0;
    }
    if (!optionsEnded && (arg == "--load" || arg == "--entry")) {
      if (i + 1 >= argc) return Usage(arg + " needs an address");
      // The next argument is taken as the address whatever it looks like, so "--load --entry" is a
      // bad address and not two options. The increment also makes argv[i] below the value itself.
      std::optional<std::uint32_t> value = Address(argv[++i]);
      if (!value) return Usage("bad address for " + arg + ": '" + argv[i] + "'");
      (arg == "--load" ? load : entry) = value;
      continue;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is not an option: it is kept as a file name.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return Usage("unknown option " + arg);
    files.push_back(arg);
  }
  if (files.size() != 2) return Usage("needs INPUT and OUTPUT");

  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Fail("cannot read " + files[0] + ": " + std::strerror(errno));
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return Fail("cannot read " + files[0] + ": " + std::strerror(errno));

  const ImageFormat format = DetectImageFormat(file);
  if (format != ImageFormat::kBinary && load) {
    return Usage(files[0] + " is " + FormatName(format) +
                 ", which gives its own addresses: --load is for raw binaries");
  }
  // With this check passed, load holds a value whenever the format is raw, which the *load below
  // relies on.
  if (format == ImageFormat::kBinary && !load) {
    return Usage(files[0] + " is neither ELF nor Intel HEX: a raw binary needs --load ADDRESS");
  }
  Result<ImageInput> read = format == ImageFormat::kElf   ? ReadElf(file)
                            : format == ImageFormat::kHex ? ReadHex(file)
                                                          : ReadBinary(file, *load);
  if (!read) return Fail(files[0] + " (" + FormatName(format) + "): " + read.Why().Text());
  const ImageInput& input = read.Value();
  // The entry is --entry, else the file's, else the load address with bit 0 set: load 0x20000000
  // gives 0x20000001. The first two are used as given, with no bit added.
  const std::uint32_t start = entry ? *entry : input.entry ? *input.entry : (input.load | 1u);

  std::uint8_t header[VORN_IMAGE_HEADER_SIZE];
  vorn_image_make(header, input.bytes.data(), static_cast<std::uint32_t>(input.bytes.size()),
                  input.load, start);
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  if (!out) return Fail("cannot write " + files[1] + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(input.bytes.data()),
            static_cast<std::streamsize>(input.bytes.size()));
  // The stream buffers, so a full disk may show only here; left to the destructor, the failure
  // would go unnoticed and the status would be 0.
  if (!out.flush()) return Fail("cannot write " + files[1] + ": " + std::strerror(errno));
  return 0;
}
