#pragma once
// What vorn-image reads: an ELF file's loadable segments, Intel HEX records, or a raw binary
// with its load address, each made into one run of bytes from its lowest address on, the
// gaps between pieces filled with 0xFF (erased flash).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/result.h"

namespace vorn::tools {

enum class ImageFormat { kElf, kHex, kBinary };

struct ImageInput {
  ImageFormat format = ImageFormat::kBinary;
  std::uint32_t load = 0;              // address of bytes[0]
  std::optional<std::uint32_t> entry;  // from the file, when it names one
  std::vector<std::uint8_t> bytes;
};

// The largest span from the lowest to the highest byte: a RAM segment marked loadable by
// mistake would otherwise make an image of half a gigabyte.
inline constexpr std::uint32_t kMaxImageSpan = 16u * 1024u * 1024u;

// ELF by its magic, Intel HEX by a first byte ':', else raw; name is for the messages.
ImageFormat DetectImageFormat(const std::vector<std::uint8_t>& file);
// The file read, or a kInput failure whose text is one line saying why.
Result<ImageInput> ReadElf(const std::vector<std::uint8_t>& file);
Result<ImageInput> ReadHex(const std::vector<std::uint8_t>& file);
Result<ImageInput> ReadBinary(const std::vector<std::uint8_t>& file, std::uint32_t load);

}  // namespace vorn::tools
