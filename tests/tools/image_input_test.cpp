// vorn-image's readers: ELF32 program headers, Intel HEX records, raw binaries; what each
// makes of a sound file, and the faults each must name.
#include "vorn-image/image_input.h"

#include <gtest/gtest.h>

#include <string>

#include "support/status_text.h"

namespace vorn::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::TextOf;

// One program header together with the file bytes it describes. A memsz above the number of bytes
// stands for memory without file content, as .bss has.
struct Segment {
  std::uint32_t type, vaddr, paddr;
  Bytes bytes;
  std::uint32_t memsz;  // 0: as many as bytes
};

// Stores the low size bytes of v, lowest first: 40 in two bytes becomes 0x28, 0x00. It overwrites
// in place and does not grow f, so the range must already exist.
void Put(Bytes& f, std::size_t at, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i)
    f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A little-endian ELF32 executable for ARM with the segments given, their bytes after the
// program headers.
Bytes Elf(const std::vector<Segment>& segments, std::uint32_t entry) {
  // The sizes of an ELF32 header and of one program header. Room for the whole table is made up
  // front, so segment bytes appended later never shift a header.
  const std::size_t phoff = 52, phsize = 32;
  Bytes f(phoff + phsize * segments.size(), 0);
  const Bytes ident = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(ident.begin(), ident.end(), f.begin());
  Put(f, 16, 2, 2);   // ET_EXEC
  Put(f, 18, 40, 2);  // EM_ARM
  Put(f, 20, 1, 4);
  Put(f, 24, entry, 4);
  Put(f, 28, static_cast<std::uint32_t>(phoff), 4);
  Put(f, 40, 52, 2);
  Put(f, 42, static_cast<std::uint32_t>(phsize), 2);
  Put(f, 44, static_cast<std::uint32_t>(segments.size()), 2);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    const std::size_t h = phoff + i * phsize;
    Put(f, h, s.type, 4);
    // The file offset is the present end of f, because this segment's bytes are appended at the
    // foot of the loop. With two segments the first starts at 52 + 2 * 32 = 116. Appending before
    // this line would make the offset point behind the bytes.
    Put(f, h + 4, static_cast<std::uint32_t>(f.size()), 4);
    Put(f, h + 8, s.vaddr, 4);
    Put(f, h + 12, s.paddr, 4);
    Put(f, h + 16, static_cast<std::uint32_t>(s.bytes.size()), 4);
    Put(f, h + 20, s.memsz ? s.memsz : static_cast<std::uint32_t>(s.bytes.size()), 4);
    f.insert(f.end(), s.bytes.begin(), s.bytes.end());
  }
  return f;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(ElfInput, LoadableSegmentsAtTheirLoadAddressesGapsFilled) {
  // Code in flash, initial data stored after it (RAM address, flash load address), .bss
  // without file bytes, and a note that is not loaded.
  const Bytes f = Elf({{1, 0x2000, 0x2000, {1, 2, 3, 4, 5, 6}, 0},
                       {1, 0x20000000, 0x2008, {7, 8}, 0},
                       {1, 0x20000010, 0x20000010, {}, 64},
                       {4, 0, 0, {9, 9, 9}, 0}},
                      0x2005);
  const Result<ImageInput> in = ReadElf(f);
  ASSERT_EQ(TextOf(in), "");
  EXPECT_EQ(in->load, 0x2000u);
  EXPECT_EQ(in->entry, 0x2005u);
  // The first segment ends at 0x2005 and the second loads at 0x2008, so 0x2006 and 0x2007 are
  // filled with 0xFF. The second is placed by its physical address; its RAM address would have put
  // it far away.
  EXPECT_EQ(in->bytes, (Bytes{1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 7, 8}));
}

TEST(ElfInput, TheLinkersOwnHeaderSegmentIsLeftOut) {
  Bytes f = Elf({{1, 0, 0, {}, 0}, {1, 0x2000, 0x2000, {1, 2, 3, 4}, 0}}, 0x2001);
  // Elf() gave this segment no bytes, so its offset and file size are patched to cover 0 to 116,
  // the headers themselves. Were it loaded, the image would start at address 0 and not at 0x2000.
  Put(f, 52 + 4, 0, 4);             // the first segment: the file's start...
  Put(f, 52 + 16, 52 + 2 * 32, 4);  // ...up to the end of the program headers
  const Result<ImageInput> in = ReadElf(f);
  ASSERT_EQ(TextOf(in), "");
  EXPECT_EQ(in->load, 0x2000u);
  EXPECT_EQ(in->bytes, (Bytes{1, 2, 3, 4}));
}

// One faulty file and the whole error text expected for it, used by both the ELF and the HEX
// suites. The name becomes part of the test's name, so it may hold no spaces or punctuation.
struct BadCase {
  const char* name;
  Bytes file;
  const char* error;
};

class ElfFault : public testing::TestWithParam<BadCase> {};

TEST_P(ElfFault, IsNamed) {
  EXPECT_EQ(TextOf(ReadElf(GetParam().file)), GetParam().error);
}

Bytes Elf64() {
  Bytes f = Elf({{1, 0, 0, {1}, 0}}, 0);
  // Byte 4 of the identification is the file class, and 2 means 64-bit. The rest keeps its 32-bit
  // layout, so the reader has to decide from this byte.
  f[4] = 2;
  return f;
}

Bytes PhdrsCut() {
  Bytes f = Elf({{1, 0, 0, {1}, 0}}, 0);
  // The file is 52 + 32 + 1 = 85 bytes long. Cut to 60, it keeps the ELF header whole but just 8
  // bytes of the program header.
  f.resize(60);
  return f;
}

Bytes SegmentPastTheEnd() {
  Bytes f = Elf({{1, 0x100, 0x100, {1, 2}, 0}}, 0);
  // The segment now claims 1000 file bytes, while the file is 86 bytes long and the segment has 2.
  Put(f, 52 + 16, 1000, 4);
  return f;
}

// In Overlap the first segment fills 0x100 to 0x102 and the second starts at 0x102, the address
// the message must give. In RamMadeLoadable two single bytes lie so far apart that filling the gap
// would make an image of about 512 MiB, hence the limit on the span.
INSTANTIATE_TEST_SUITE_P(
    Elf, ElfFault,
    testing::Values(
        BadCase{"Short", Bytes{0x7F, 'E', 'L', 'F', 1, 1}, "too short for an ELF header"},
        BadCase{"SixtyFourBit", Elf64(), "a 64-bit ELF file: targets take 32-bit ones"},
        BadCase{"NoProgramHeaders", Elf({}, 0),
                "no program headers: link it, an object file has none"},
        BadCase{"ProgramHeadersCut", PhdrsCut(), "its program headers lie outside the file"},
        BadCase{"SegmentPastTheEnd", SegmentPastTheEnd(), "segment 0 lies outside the file"},
        BadCase{"NothingLoadable", Elf({{1, 0x20000000, 0x20000000, {}, 256}}, 0),
                "no loadable bytes in it"},
        BadCase{"Overlap", Elf({{1, 0x100, 0x100, {1, 2, 3}, 0}, {1, 0x102, 0x102, {4}, 0}}, 0),
                "bytes overlap at 0x00000102"},
        BadCase{"RamMadeLoadable",
                Elf({{1, 0x2000, 0x2000, {1}, 0}, {1, 0x20000000, 0x20000000, {2}, 0}}, 0),
                "its bytes span 0x00002000 to 0x20000000, more than 16 MiB: is a RAM section "
                "loadable?"}),
    [](const testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST(HexInput, RecordsWithExtendedAddressesAndAStartAddress) {
  // The type 04 record supplies the upper half of the address, 0x0800, for the data records after
  // it. These fill offsets 0 to 3 and 6 to 7, leaving two bytes to be filled with 0xFF. The type
  // 05 record holds the entry. A record's bytes, checksum included, add up to 0 modulo 256: 02 +
  // 04 + 08 + F2 = 0x100.
  const Result<ImageInput> in =
      ReadHex(Text(":020000040800F2\r\n"
                   ":0400000001020304F2\r\n"
                   ":02000600AABB93\r\n"
                   ":0400000508000101ED\r\n"
                   ":00000001FF\r\n"));
  ASSERT_EQ(TextOf(in), "");
  EXPECT_EQ(in->load, 0x08000000u);
  EXPECT_EQ(in->entry, 0x08000101u);
  EXPECT_EQ(in->bytes, (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xAA, 0xBB}));
}

class HexFault : public testing::TestWithParam<BadCase> {};

TEST_P(HexFault, IsNamedWithItsLine) {
  EXPECT_EQ(TextOf(ReadHex(GetParam().file)), GetParam().error);
}

// ShortRecord lacks its checksum, so a length of 4 finds 8 bytes where 9 are due; this must be
// reported as a wrong length, not as a wrong checksum. NotHex shows that a blank line is passed
// over but still counted. In Overlap the records fill 0 to 3 and 2 to 3, so 2 is the first address
// given twice.
INSTANTIATE_TEST_SUITE_P(
    Hex, HexFault,
    testing::Values(BadCase{"WrongChecksum", Text(":0400000001020304F3\n:00000001FF\n"),
                            "line 1: wrong checksum"},
                    BadCase{"NoEnd", Text(":0400000001020304F2\n"),
                            "no end-of-file record: the file is cut short"},
                    BadCase{"ShortRecord", Text(":0400000001020304\n:00000001FF\n"),
                            "line 1: its length byte does not match the record"},
                    BadCase{"NotHex", Text("\n:04000000010203G4F2\n"),
                            "line 2: not hexadecimal digits in pairs"},
                    BadCase{"NoColon", Text(":0400000001020304F2\nS0030000FC\n"),
                            "line 2: a record must begin with ':'"},
                    BadCase{"UnknownType", Text(":00000007F9\n"), "line 1: unknown record type 7"},
                    BadCase{"AfterTheEnd", Text(":00000001FF\n:0400000001020304F2\n"),
                            "line 2: a record after the end-of-file record"},
                    BadCase{"Overlap", Text(":0400000001020304F2\n:020002000506F1\n:00000001FF\n"),
                            "bytes overlap at 0x00000002"}),
    [](const testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST(BinaryInput, TakesTheLoadAddressGiven) {
  const Result<ImageInput> in = ReadBinary({1, 2, 3}, 0x20002000u);
  ASSERT_EQ(TextOf(in), "");
  EXPECT_EQ(in->load, 0x20002000u);
  // Raw bytes tell nothing of where to start, so the entry stays unset and the caller has to
  // choose one.
  EXPECT_FALSE(in->entry);
  EXPECT_EQ(TextOf(ReadBinary({}, 0)), "empty");
  // Two bytes from 0xFFFFFFFF would run past the last 32-bit address.
  EXPECT_EQ(TextOf(ReadBinary({1, 2}, 0xFFFFFFFFu)), "does not fit below 4 GiB at 0xffffffff");
}

TEST(Detect, ByMagicThenColonElseRaw) {
  // The magic alone decides: these five bytes are no usable ELF file, yet they must reach the ELF
  // reader so that its error is the one shown. Empty input counts as raw.
  EXPECT_EQ(DetectImageFormat({0x7F, 'E', 'L', 'F', 1}), ImageFormat::kElf);
  EXPECT_EQ(DetectImageFormat(Text(":00000001FF\n")), ImageFormat::kHex);
  EXPECT_EQ(DetectImageFormat({0x00, 0x40, 0x00, 0x20}), ImageFormat::kBinary);
  EXPECT_EQ(DetectImageFormat({}), ImageFormat::kBinary);
}

}  // namespace
}  // namespace vorn::tools
