// The image header's checks, through the loader's own C (firmware/loader/vorn_image.h).
#include "vorn-serve/image_check.h"

#include <cstdio>
#include <utility>

#include "vorn_image.h"

namespace vorn::tools {

namespace {

// Checks a whole image in memory, cheapest test first: room for the header, the header itself, the
// payload size it gives, then the CRC-32 over the payload. Each step relies on the one before, and
// the first that fails decides the message.
Error Wrong(std::string why) {
  return Error(Failure::kInput, std::move(why));
}

}  // namespace

Status CheckImage(const std::uint8_t* file, std::uint64_t size) {
  // Must come first: the parse is given only the pointer, not how many bytes are there.
  if (size < VORN_IMAGE_HEADER_SIZE) {
    return Wrong("not an image: " + std::to_string(size) + " bytes, less than its 24-byte header");
  }
  vorn_image_header header;
  if (!vorn_image_parse(file, &header)) {
    if (header.magic != VORN_IMAGE_MAGIC)
      return Wrong("not an image: it does not begin with \"VRN1\" (vorn-image makes one)");
    return Wrong("the image header is damaged: its CRC-32 does not match");
  }
  const std::uint64_t payload = size - VORN_IMAGE_HEADER_SIZE;
  // The match must be exact, so extra bytes at the end fail too: a 1000-byte file needs a header
  // size of 976.
  if (header.size != payload) {
    return Wrong("the header gives a payload of " + std::to_string(header.size) +
                 " bytes, the file holds " + std::to_string(payload));
  }
  const std::uint32_t crc =
      vorn_crc32(0, file + VORN_IMAGE_HEADER_SIZE, static_cast<std::size_t>(payload));
  if (crc != header.crc) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "the payload is damaged: its CRC-32 is %08x, the header gives %08x",
                  static_cast<unsigned>(crc), static_cast<unsigned>(header.crc));
    return Wrong(text);
  }
  return {};
}

}  // namespace vorn::tools
