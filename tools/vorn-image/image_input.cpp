// ELF32 program headers, Intel HEX records and raw binaries, read into one run of bytes.
// A small reader of our own rather than libelf: the image needs only PT_LOAD segments of
// 32-bit files, and the reader builds unchanged for the Windows zip, where no libelf is.
#include "vorn-image/image_input.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vorn::tools {
namespace {

// Turns an ELF, Intel HEX or raw file into one contiguous run of bytes with a load address.
// ReadElf and ReadHex collect pieces, each an address with its bytes, and give them to Join, which
// orders them, refuses overlaps and fills the gaps. A raw file holds no addresses, so ReadBinary
// takes the load address from its caller and needs no Join. DetectImageFormat looks only at the
// first bytes; ReadElf does not test the magic again. Malformed input comes back as an error that
// says what is wrong.
struct Piece {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

// Pads to eight digits but does not cut wider values: 0x100000000 prints with nine.
std::string Hex32(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(v));
  return text;
}

Error Failed(std::string why) {
  return Error(Failure::kInput, std::move(why));
}

// Pieces in address order into one run; overlaps and too wide a span are errors.
Result<ImageInput> Join(std::vector<Piece> pieces, ImageFormat format) {
  // Once sorted, each piece need only be compared with the end of the one before it to find any
  // overlap.
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.address < b.address; });
  if (pieces.empty()) return Failed("no loadable bytes in it");
  ImageInput in;
  in.format = format;
  in.load = pieces.front().address;
  // Kept in 64 bits: a piece that reaches the top of the address space ends at 0x100000000, which
  // would wrap to 0 in 32.
  std::uint64_t end = in.load;
  for (const Piece& p : pieces) {
    // Pieces may touch: one that ends at 0x110 can be followed by one that begins there.
    if (p.address < end) return Failed("bytes overlap at " + Hex32(p.address));
    end = std::uint64_t(p.address) + p.bytes.size();
  }
  // Tested before the buffer is allocated: a few bytes at 0x08000000 and a few at 0x20000000 would
  // otherwise need 384 MiB.
  if (end - in.load > kMaxImageSpan) {
    return Failed("its bytes span " + Hex32(in.load) + " to " + Hex32(end - 1) +
                  ", more than 16 MiB: is a RAM section loadable?");
  }
  // Starts out as all 0xFF, so gaps keep that value: 4 bytes at 0x100 and 4 at 0x108 give a run of
  // 12 with 0xFF at 0x104 to 0x107.
  in.bytes.assign(static_cast<std::size_t>(end - in.load), 0xFF);
  for (const Piece& p : pieces)
    std::copy(p.bytes.begin(), p.bytes.end(), in.bytes.begin() + (p.address - in.load));
  return in;
}

// Reads a little-endian number of up to 4 bytes, from its last byte down: 34 12 gives 0x1234. It
// does not check bounds, so callers must first make sure that the bytes lie within f.
std::uint32_t Le(const std::vector<std::uint8_t>& f, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | f[at + static_cast<std::size_t>(i)];
  return v;
}

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ImageFormat DetectImageFormat(const std::vector<std::uint8_t>& file) {
  if (file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F')
    return ImageFormat::kElf;
  // One byte decides, so a raw binary that happens to begin with 0x3A is taken for Intel HEX.
  if (!file.empty() && file[0] == ':') return ImageFormat::kHex;
  return ImageFormat::kBinary;
}

Result<ImageInput> ReadElf(const std::vector<std::uint8_t>& f) {
  // The size of an ELF32 header; every fixed offset read below lies within it.
  if (f.size() < 52) return Failed("too short for an ELF header");
  if (f[4] != 1) return Failed("a 64-bit ELF file: targets take 32-bit ones");
  // Le depends on this byte: 1 marks little-endian data.
  if (f[5] != 1) return Failed("a big-endian ELF file: not supported");
  const std::uint32_t entry = Le(f, 24, 4), phoff = Le(f, 28, 4);
  const std::uint32_t phentsize = Le(f, 42, 2), phnum = Le(f, 44, 2);
  if (phnum == 0) return Failed("no program headers: link it, an object file has none");
  // An entry needs at least 32 bytes for the fields read below; longer ones are stepped over by
  // their stated size. phoff is compared first, so that the subtraction after it cannot wrap.
  if (phentsize < 32 || phoff > f.size() || std::uint64_t(phentsize) * phnum > f.size() - phoff)
    return Failed("its program headers lie outside the file");
  std::vector<Piece> pieces;
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t h = phoff + std::size_t(i) * phentsize;
    const std::uint32_t type = Le(f, h, 4), offset = Le(f, h + 4, 4), paddr = Le(f, h + 12, 4);
    const std::uint32_t filesz = Le(f, h + 16, 4);
    if (type != 1 || filesz == 0) continue;  // PT_LOAD with bytes in the file; .bss has none
    // Some linkers (ld.lld) load the file's own headers in a segment of their own.
    if (offset == 0 && filesz <= std::uint64_t(phoff) + std::uint64_t(phentsize) * phnum) continue;
    // Written as a subtraction after the offset test, so that a huge offset and size cannot wrap
    // round and pass.
    if (offset > f.size() || filesz > f.size() - offset)
      return Failed("segment " + std::to_string(i) + " lies outside the file");
    // Ending exactly at 4 GiB is allowed, as with 0x100 bytes at 0xFFFFFF00.
    if (std::uint64_t(paddr) + filesz > 0x100000000ull)
      return Failed("segment " + std::to_string(i) + " runs past 4 GiB");
    // The physical address: where the bytes are stored (initial .data in flash, not RAM).
    pieces.push_back({paddr, {f.begin() + offset, f.begin() + offset + filesz}});
  }
  Result<ImageInput> in = Join(std::move(pieces), ImageFormat::kElf);
  // Taken from the header as it stands; whether it lies within the loaded bytes is not checked.
  if (in) in->entry = entry;
  return in;
}

Result<ImageInput> ReadHex(const std::vector<std::uint8_t>& f) {
  std::vector<Piece> pieces;
  std::uint32_t upper = 0;  // from record 02 or 04
  std::optional<std::uint32_t> entry;
  bool ended = false;
  int lineNumber = 0;
  for (std::size_t at = 0; at < f.size();) {
    std::size_t eol = at;
    while (eol < f.size() && f[eol] != '\n') ++eol;
    std::size_t last = eol;
    while (last > at && (f[last - 1] == '\r' || f[last - 1] == ' ' || f[last - 1] == '\t')) --last;
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    const std::size_t begin = at;
    // Moved on before the checks, so that skipping a blank line still makes progress. A last line
    // without a newline puts it past the end, which ends the loop.
    at = eol + 1;
    // Blank lines are allowed, even after the end-of-file record, and still count in the line
    // numbers of messages.
    if (last == begin) continue;
    if (ended) return Failed(where + "a record after the end-of-file record");
    if (f[begin] != ':') return Failed(where + "a record must begin with ':'");
    std::vector<std::uint8_t> r;
    for (std::size_t i = begin + 1; i < last; i += 2) {
      // With an odd number of digits the last one has no partner; lo is then -1 and the record is
      // refused.
      const int hi = HexDigit(f[i]), lo = i + 1 < last ? HexDigit(f[i + 1]) : -1;
      if (hi < 0 || lo < 0) return Failed(where + "not hexadecimal digits in pairs");
      r.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    // Besides its data a record has 5 bytes: length, two of address, type and checksum. A length
    // byte of 0x10 thus needs 21 in all.
    if (r.size() < 5 || r.size() != std::size_t(r[0]) + 5u)
      return Failed(where + "its length byte does not match the record");
    // The checksum byte makes the whole record add up to 0 modulo 256: 00 00 00 01 FF sums to
    // 0x100, which leaves 0.
    std::uint8_t sum = 0;
    for (std::uint8_t b : r) sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0) return Failed(where + "wrong checksum");
    const std::uint32_t offset = std::uint32_t(r[1]) << 8 | r[2];
    const std::vector<std::uint8_t> data(r.begin() + 4, r.end() - 1);
    switch (r[3]) {
      case 0x00: {
        const std::uint64_t address = std::uint64_t(upper) + offset;
        if (address + data.size() > 0x100000000ull) return Failed(where + "runs past 4 GiB");
        if (!data.empty()) pieces.push_back({static_cast<std::uint32_t>(address), data});
        break;
      }
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (data.size() != 2) return Failed(where + "an address record needs 2 bytes");
        // Replaces the former base and holds for the data records that follow. Type 02 gives a
        // segment, so 0x1000 becomes 0x10000; type 04 gives the upper half, so 0x0800 becomes
        // 0x08000000.
        upper = (std::uint32_t(data[0]) << 8 | data[1]) << (r[3] == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        if (data.size() != 4) return Failed(where + "a start address record needs 4 bytes");
        // Type 05 holds a 32-bit address, type 03 a segment and an offset: 0x1000 and 0x0200 give
        // 0x10200. If several such records occur, the last one counts.
        entry = r[3] == 0x05 ? (std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 |
                                std::uint32_t(data[2]) << 8 | data[3])
                             : ((std::uint32_t(data[0]) << 8 | data[1]) << 4) +
                                   (std::uint32_t(data[2]) << 8 | data[3]);
        break;
      default:
        return Failed(where + "unknown record type " + std::to_string(r[3]));
    }
  }
  // Without this a file cut off between two lines would pass as a shorter image, since each record
  // left in it is valid.
  if (!ended) return Failed("no end-of-file record: the file is cut short");
  Result<ImageInput> in = Join(std::move(pieces), ImageFormat::kHex);
  if (in) in->entry = entry;
  return in;
}

Result<ImageInput> ReadBinary(const std::vector<std::uint8_t>& file, std::uint32_t load) {
  if (file.empty()) return Failed("empty");
  // Added in 64 bits so that the sum cannot wrap; a file that ends exactly at 4 GiB still fits.
  if (std::uint64_t(load) + file.size() > 0x100000000ull)
    return Failed("does not fit below 4 GiB at " + Hex32(load));
  ImageInput in;
  in.format = ImageFormat::kBinary;
  in.load = load;
  in.bytes = file;
  return in;
}

}  // namespace vorn::tools
