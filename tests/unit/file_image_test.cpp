#include "download/file_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class FileImageTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing_support::TempDir dir_;
};

TEST_F(FileImageTest, LoadsTheWholeFile) {
  std::ofstream(Path("a.bin"), std::ios::binary) << std::string("\x00\x01\xFFxyz", 6);
  FileImage image;
  ASSERT_EQ(LoadFileImage(Path("a.bin"), image), FileImageResult::kLoaded);
  ASSERT_EQ(image.size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.bytes.get()), 6),
            std::string("\x00\x01\xFFxyz", 6));
}

TEST_F(FileImageTest, EmptyFileHasAnImageOfNoBytes) {
  std::ofstream(Path("empty"), std::ios::binary);
  FileImage image;
  ASSERT_EQ(LoadFileImage(Path("empty"), image), FileImageResult::kLoaded);
  EXPECT_EQ(image.size, 0u);
  EXPECT_NE(image.bytes, nullptr);
}

TEST_F(FileImageTest, MissingFilesAndDirectoriesAreNotOpened) {
  FileImage image;
  EXPECT_EQ(LoadFileImage(Path("missing"), image), FileImageResult::kCannotOpen);
  EXPECT_EQ(LoadFileImage(dir_.Path().string(), image), FileImageResult::kCannotOpen);
  EXPECT_EQ(image.bytes, nullptr);
}

// Sparse files: their size is what counts, not their blocks on disk. Past 4 GiB a 32-bit
// measure would wrap to a small size and serve the file truncated.
class FileTooLarge : public FileImageTest, public testing::WithParamInterface<std::uint64_t> {};

TEST_P(FileTooLarge, IsRefusedWithAMessageNotTruncated) {
  std::ofstream(Path("big"), std::ios::binary) << "head";
  fs::resize_file(Path("big"), GetParam());
  ASSERT_EQ(fs::file_size(Path("big")), GetParam());
  FileImage image;
  EXPECT_EQ(LoadFileImage(Path("big"), image), FileImageResult::kTooLarge);
  EXPECT_EQ(image.bytes, nullptr);
  EXPECT_EQ(image.size, 0u);
  EXPECT_NE(FileImageMessage(FileImageResult::kTooLarge, "big"), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileTooLarge,
                         testing::Values(std::uint64_t{1} << 31,          // one past the limit
                                         (std::uint64_t{1} << 32) + 100,  // 100 in 32 bits
                                         std::uint64_t{1} << 32));        // 0 in 32 bits

}  // namespace
}  // namespace vorn
