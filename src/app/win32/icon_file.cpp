// Writes icon resource 128 as an .ico file for the resource compiler, from the same XPM data
// the other platform draws: icon-file OUT. Built for and run on the build machine. The
// 256-pixel image is a PNG, as Windows has taken it since Vista (256 KiB as a bitmap); the
// small ones stay bitmaps, which every reader takes.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "res/app_icon.h"
#include "rgba_image.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // top row first
};

Image FromXpm(const char* const* xpm) {
  Image image;
  int colours = 0, chars = 0;
  std::sscanf(xpm[0], "%d %d %d %d", &image.width, &image.height, &colours, &chars);
  std::map<std::string, std::uint32_t> palette;
  for (int i = 1; i <= colours; ++i) {
    std::string line = xpm[i];
    std::string key = line.substr(0, static_cast<std::size_t>(chars));
    std::size_t c = line.find(" c ", static_cast<std::size_t>(chars));
    std::string value = line.substr(c + 3);
    palette[key] = value[0] == '#' ? 0xFF000000u | std::strtoul(value.c_str() + 1, nullptr, 16)
                                   : 0u;  // None: transparent
  }
  for (int y = 0; y < image.height; ++y) {
    const char* row = xpm[1 + colours + y];
    for (int x = 0; x < image.width; ++x) {
      image.argb.push_back(palette[std::string(row + x * chars, static_cast<std::size_t>(chars))]);
    }
  }
  return image;
}

// The sizes the data does not hold, resampled from the 32 pixel picture as the Linux
// install's 48 pixel one is: Explorer's large icons and high-DPI screens ask for them.
Image Resampled(const char* const* xpm, int size) {
  const auto source = vorn::icons::ReadXpm(xpm);
  if (!source) return {};
  const vorn::icons::RgbaImage picture = vorn::icons::Resample(*source, size);
  Image image;
  image.width = image.height = size;
  for (const vorn::icons::Rgba& p : picture.pixels) {
    image.argb.push_back(std::uint32_t{p.a} << 24 | std::uint32_t{p.r} << 16 |
                         std::uint32_t{p.g} << 8 | p.b);
  }
  return image;
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 32-bit bitmap entry: header, colours bottom row first, and the AND mask.
std::vector<std::uint8_t> Entry(const Image& image) {
  std::vector<std::uint8_t> out;
  Put(out, 40, 4);
  Put(out, static_cast<std::uint32_t>(image.width), 4);
  Put(out, static_cast<std::uint32_t>(image.height * 2), 4);
  Put(out, 1, 2);
  Put(out, 32, 2);
  for (int i = 0; i < 6; ++i) Put(out, 0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) Put(out, image.argb[y * image.width + x], 4);
  }
  const int stride = ((image.width + 31) / 32) * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < image.width; ++x) {
      if ((image.argb[y * image.width + x] >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, static_cast<std::uint32_t>(
                        crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A PNG entry: RGBA rows, each after filter byte 0, compressed by zlib. Empty on failure.
std::vector<std::uint8_t> PngEntry(const Image& image) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.argb[y * image.width + x];
      raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    return {};
  }
  packed.resize(size);
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.width));
  PutBigEndian(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, no interlace
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const std::vector<Image> images = {
      Resampled(vorn::res::kAppIcon32, 256), Resampled(vorn::res::kAppIcon32, 48),
      FromXpm(vorn::res::kAppIcon32), FromXpm(vorn::res::kAppIcon16)};
  for (const Image& image : images) {
    if (image.width == 0) return 1;
  }
  std::vector<std::uint8_t> file;
  Put(file, 0, 2);
  Put(file, 1, 2);
  Put(file, static_cast<std::uint32_t>(images.size()), 2);
  std::vector<std::vector<std::uint8_t>> entries;
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const Image& image : images) {
    entries.push_back(image.width >= 256 ? PngEntry(image) : Entry(image));
    if (entries.back().empty()) return 1;
    Put(file, static_cast<std::uint32_t>(image.width & 0xFF), 1);  // 0 stands for 256
    Put(file, static_cast<std::uint32_t>(image.height & 0xFF), 1);
    Put(file, 0, 1);
    Put(file, 0, 1);
    Put(file, 1, 2);
    Put(file, 32, 2);
    Put(file, static_cast<std::uint32_t>(entries.back().size()), 4);
    Put(file, offset, 4);
    offset += static_cast<std::uint32_t>(entries.back().size());
  }
  for (const auto& e : entries) file.insert(file.end(), e.begin(), e.end());
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
