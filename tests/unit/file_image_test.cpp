// The file image on every platform; file_image_posix_test.cpp has what only POSIX has.
#include "download/file_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Loads files through LoadFileImage and checks both outcomes: an image with its size and bytes, or
// a failure with its kind, system error number and full message. The fixture's temporary directory
// supplies the paths, so a test first creates what it needs there, or nothing for the missing
// file, and then loads it. FileTooLarge reuses the fixture with a size as parameter, running one
// body for three sizes.
class FileImageTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing_support::TempDir dir_;
};

TEST_F(FileImageTest, LoadsTheWholeFile) {
  // The length 6 must be given: the bytes start with a zero, and a string made from the bare
  // literal would end there and be empty.
  std::ofstream(Path("a.bin"), std::ios::binary) << std::string("\x00\x01\xFFxyz", 6);
  Result<FileImage> image = LoadFileImage(Path("a.bin"));
  ASSERT_TRUE(image.Ok()) << image.Why().Text();
  ASSERT_EQ(image->size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->bytes.get()), 6),
            std::string("\x00\x01\xFFxyz", 6));
}

TEST_F(FileImageTest, EmptyFileHasAnImageOfNoBytes) {
  std::ofstream(Path("empty"), std::ios::binary);
  Result<FileImage> image = LoadFileImage(Path("empty"));
  ASSERT_TRUE(image.Ok()) << image.Why().Text();
  EXPECT_EQ(image->size, 0u);
  // An empty file is a success with a real pointer, so null cannot be read as "no bytes".
  EXPECT_NE(image->bytes, nullptr);
}

TEST_F(FileImageTest, MissingFileCannotBeOpenedAndTellsTheSystemsError) {
  Result<FileImage> image = LoadFileImage(Path("missing"));
  EXPECT_EQ(image.What(), Failure::kOpen);
  // The number differs between platforms, so it is only required to be non-zero, and the expected
  // text is built from it.
  EXPECT_NE(image.System(), 0);
  EXPECT_EQ(image.Why().Text(), "The file cannot be read (" +
                                    platform::SystemErrorText(image.System()) +
                                    "): " + Path("missing"));
}

TEST_F(FileImageTest, DirectoryIsRefusedWithItsKind) {
  fs::create_directory(Path("folder"));
  Result<FileImage> image = LoadFileImage(Path("folder"));
  EXPECT_EQ(image.What(), Failure::kNotRegular);
  EXPECT_EQ(image.System(), 0);
  EXPECT_EQ(image.Why().Text(),
            "Only a regular file can be downloaded, and it is a directory: " + Path("folder"));
}

// Sparse files: their size is what counts, not their blocks on disk. Past 4 GiB a 32-bit
// measure would wrap to a small size and serve the file truncated.
class FileTooLarge : public FileImageTest, public testing::WithParamInterface<std::uint64_t> {};

TEST_P(FileTooLarge, IsRefusedWithTheRealLimitNotTruncated) {
  std::ofstream(Path("big"), std::ios::binary) << "head";
  // Grows the 4-byte file to the tested size; the next line makes sure the file system really did
  // so before the refusal is judged.
  fs::resize_file(Path("big"), GetParam());
  ASSERT_EQ(fs::file_size(Path("big")), GetParam());
  Result<FileImage> image = LoadFileImage(Path("big"));
  EXPECT_EQ(image.What(), Failure::kTooLarge);
  EXPECT_EQ(image.Why().Text(),
            "The file is too large to download (2147483647 bytes at most): " + Path("big"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileTooLarge,
                         testing::Values(std::uint64_t{1} << 31,          // one past the limit
                                         (std::uint64_t{1} << 32) + 100,  // 100 in 32 bits
                                         std::uint64_t{1} << 32));        // 0 in 32 bits

}  // namespace
}  // namespace vorn
