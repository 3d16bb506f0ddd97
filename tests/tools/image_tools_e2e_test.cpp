// The two programs that handle images, as a user runs them: vorn-image on ELF, Intel HEX and
// raw input and its errors, and vorn-serve --image refusing what the loader would refuse
// before it opens the device.
#include <gtest/gtest.h>

#include "support/tool_test.h"
#include "vorn_image.h"

namespace vorn {
namespace {

using namespace vorn::tool_test;
const std::string kImage = VORN_IMAGE_PATH;

class ImageTools : public testing_support::ToolTest {
 protected:
  // Waits for the program to end, for at most kLimit, and returns what Wait gives, which the tests
  // compare with exit codes. The name labels the run, and Out and Err fetch its output by it.
  int Run(const std::string& tool, const std::string& name, std::vector<std::string> args) {
    ChildProcess child;
    Start(child, tool, name, std::move(args));
    return child.Wait(kLimit);
  }

  Bytes Read(const std::string& name) const {
    const std::string text = ReadText(Path(name));
    return Bytes(text.begin(), text.end());
  }

  // The size is tested twice because EXPECT_GE does not stop the function, and parsing a shorter
  // vector would read past its end. ASSERT_GE is no choice here, since it needs a function
  // returning void. After a failure the caller gets a header of zeros or whatever the parser left.
  static vorn_image_header Header(const Bytes& image) {
    vorn_image_header h{};
    EXPECT_GE(image.size(), VORN_IMAGE_HEADER_SIZE);
    if (image.size() >= VORN_IMAGE_HEADER_SIZE) {
      EXPECT_TRUE(vorn_image_parse(image.data(), &h));
    }
    return h;
  }
};

TEST_F(ImageTools, HexBecomesAnImageWithItsAddressAndEntry) {
  const std::string hex =
      ":020000040800F2\n:0400000001020304F2\n:0400000508000101ED\n:00000001FF\n";
  WriteFile("app.hex", Bytes(hex.begin(), hex.end()));
  ASSERT_EQ(Run(kImage, "image", {"app.hex", "app.vorn"}), 0) << Err("image");
  const Bytes image = Read("app.vorn");
  const vorn_image_header h = Header(image);
  EXPECT_EQ(h.load, 0x08000000u);
  EXPECT_EQ(h.entry, 0x08000101u);
  EXPECT_EQ(h.size, 4u);
  // What follows the header must be the payload alone, with nothing added after it.
  EXPECT_EQ(Bytes(image.begin() + VORN_IMAGE_HEADER_SIZE, image.end()), (Bytes{1, 2, 3, 4}));
}

TEST_F(ImageTools, TheBoardsElfApplicationBecomesTheImageItsBuildMade) {
  ASSERT_EQ(Run(kImage, "image", {VORN_NRF51_APP_ELF, "app.vorn"}), 0) << Err("image");
  const std::string built = ReadText(VORN_NRF51_APP);
  // Stops here when the build's image is missing or empty, so that the comparison below does not
  // blame the tool for it.
  ASSERT_FALSE(built.empty()) << VORN_NRF51_APP;
  EXPECT_EQ(Read("app.vorn"), Bytes(built.begin(), built.end()));
  const vorn_image_header h = Header(Read("app.vorn"));
  EXPECT_EQ(h.load, 0x2000u);
  // On ARM the lowest bit of a code address selects Thumb state, so the entry must be odd.
  EXPECT_EQ(h.entry & 1u, 1u);
}

TEST_F(ImageTools, RawBinaryTakesLoadAndEntry) {
  WriteFile("app.bin", {9, 8, 7});
  ASSERT_EQ(Run(kImage, "image", {"--load", "0x20002000", "app.bin", "a.vorn"}), 0);
  // Without --entry the entry is the load address with its Thumb bit set: 0x20002000 gives
  // 0x20002001.
  EXPECT_EQ(Header(Read("a.vorn")).entry, 0x20002001u);
  // 536879104 is 0x20002000 in decimal, so both notations are tried. An entry given by hand is
  // taken as it is.
  ASSERT_EQ(
      Run(kImage, "image", {"--load", "536879104", "--entry", "0x20002101", "app.bin", "b.vorn"}),
      0);
  EXPECT_EQ(Header(Read("b.vorn")).load, 0x20002000u);
  EXPECT_EQ(Header(Read("b.vorn")).entry, 0x20002101u);
}

// A command line that must fail, and a part of the message expected on the error output.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};

class ImageErrors : public ImageTools, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ImageErrors, ExitOneSayingWhy) {
  // The three inputs are written for each case, and the arguments pick among them. None is called
  // out.vorn, so finding that file afterwards would mean a failed run had left an output behind.
  WriteFile("raw.bin", {1, 2, 3, 4});
  WriteFile("bad.hex", Bytes{':', '0', '0', '\n'});
  WriteFile("elf.o", {0x7F, 'E', 'L', 'F', 2, 1});
  EXPECT_EQ(Run(kImage, "image", GetParam().args), 1);
  EXPECT_NE(Err("image").find(GetParam().says), std::string::npos) << Err("image");
  EXPECT_FALSE(fs::exists(Path("out.vorn")));
}

// In LoadForHex the file is broken too, but the misplaced option must be what is reported. In
// BadHex the record is the single byte 00, while even an empty record needs five. The text for
// Missing stops at the colon because the system's own reason follows. 0x1zz begins like a number,
// but the whole argument has to be one.
INSTANTIATE_TEST_SUITE_P(
    Cli, ImageErrors,
    testing::Values(
        ErrorCase{"RawWithoutLoad",
                  {"raw.bin", "out.vorn"},
                  "raw.bin is neither ELF nor Intel HEX: a raw binary needs --load ADDRESS"},
        ErrorCase{"LoadForHex",
                  {"--load", "0", "bad.hex", "out.vorn"},
                  "bad.hex is Intel HEX, which gives its own addresses: --load is for raw "
                  "binaries"},
        ErrorCase{"BadHex",
                  {"bad.hex", "out.vorn"},
                  "bad.hex (Intel HEX): line 1: its length byte does not match the record"},
        ErrorCase{"ElfCut", {"elf.o", "out.vorn"}, "elf.o (ELF): too short for an ELF header"},
        ErrorCase{"Missing", {"none.elf", "out.vorn"}, "cannot read none.elf: "},
        ErrorCase{"BadAddress",
                  {"--load", "0x1zz", "raw.bin", "out.vorn"},
                  "bad address for --load: '0x1zz'"},
        ErrorCase{"UnknownOption", {"--flash", "raw.bin", "out.vorn"}, "unknown option --flash"},
        ErrorCase{"OneFile", {"raw.bin"}, "needs INPUT and OUTPUT"}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

TEST_F(ImageTools, HelpAndVersion) {
  EXPECT_EQ(Run(kImage, "help", {"--help"}), 0);
  EXPECT_NE(Out("help").find("Usage: vorn-image"), std::string::npos);
  EXPECT_EQ(Run(kImage, "version", {"-V"}), 0);
  EXPECT_EQ(Out("version").rfind("vorn-image ", 0), 0u) << Out("version");
}

// One way to damage a sound image and the start of the message it must bring. spoil is a plain
// function pointer, so the lambdas given for it cannot capture anything.
struct ServeCase {
  const char* name;
  void (*spoil)(Bytes& image);
  const char* says;  // empty: sound, served (here: the missing device is what stops it)
};

class ServeImage : public ImageTools, public testing::WithParamInterface<ServeCase> {};

// Checked before the device is opened: a wrong file ends with status 3 and the reason; a
// sound one goes on to the device, which here does not exist (status 2).
TEST_P(ServeImage, ChecksBeforeServing) {
  Bytes image(VORN_IMAGE_HEADER_SIZE);
  const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8};
  // The header is written into the space reserved at the front, and the payload is joined on
  // behind it. The image is sound until spoil changes it, so each case has a single fault.
  vorn_image_make(image.data(), payload.data(), 8, 0x2000, 0x2001);
  image.insert(image.end(), payload.begin(), payload.end());
  GetParam().spoil(image);
  WriteFile("file.vorn", image);
  const std::vector<std::string> args = {"--device", Path("nothing-here"), "file.vorn"};
  std::vector<std::string> checked = args;
  checked.insert(checked.begin(), "--image");
  const std::string says = GetParam().says;
  // Status 2 shows that a sound image passed the check and the run got as far as the missing
  // device; 3 shows that it was turned away before that.
  EXPECT_EQ(Run(kServe, "serve", checked), says.empty() ? 2 : 3) << Err("serve");
  if (!says.empty()) {
    // rfind with position 0 finds a match at the very start or nowhere, so the message has to open
    // with this text.
    EXPECT_EQ(Err("serve").rfind("vorn-serve: file.vorn: " + says, 0), 0u) << Err("serve");
    // A station checks the same before its first board.
    checked.insert(checked.begin(), "--station");
    EXPECT_EQ(Run(kServe, "station", checked), 3) << Err("station");
    // Station mode must give the same words, not merely the same status.
    EXPECT_EQ(Err("station"), Err("serve"));
  }
  // Run for the spoiled files as well: without --image they must fail at the device, like any
  // other file.
  EXPECT_EQ(Run(kServe, "plain", args), 2) << "without --image the file is not judged";
}

// The faults also fix the order of the checks. NotAnImage breaks the CRC-32 of the header too, yet
// the magic is reported; CutShort leaves a payload that cannot match its CRC-32, yet the length is
// reported. DamagedHeader flips a bit behind the magic, so the checksum has to find it.
INSTANTIATE_TEST_SUITE_P(
    Serve, ServeImage,
    testing::Values(ServeCase{"Sound", [](Bytes&) {}, ""},
                    ServeCase{
                        "NotAnImage", [](Bytes& i) { i[0] = 'X'; },
                        "not an image: it does not begin with \"VRN1\" (vorn-image makes one)"},
                    ServeCase{"Short", [](Bytes& i) { i.resize(10); },
                              "not an image: 10 bytes, less than its 24-byte header"},
                    ServeCase{"DamagedHeader", [](Bytes& i) { i[9] ^= 1; },
                              "the image header is damaged: its CRC-32 does not match"},
                    ServeCase{"CutShort", [](Bytes& i) { i.pop_back(); },
                              "the header gives a payload of 8 bytes, the file holds 7"},
                    ServeCase{"DamagedPayload", [](Bytes& i) { i.back() ^= 0x80; },
                              "the payload is damaged: its CRC-32 is"}),
    [](const testing::TestParamInfo<ServeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn
