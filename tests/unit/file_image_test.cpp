#include "download/file_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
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
  ASSERT_EQ(LoadFileImage(Path("a.bin"), image).result, FileImageResult::kLoaded);
  ASSERT_EQ(image.size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.bytes.get()), 6),
            std::string("\x00\x01\xFFxyz", 6));
}

TEST_F(FileImageTest, EmptyFileHasAnImageOfNoBytes) {
  std::ofstream(Path("empty"), std::ios::binary);
  FileImage image;
  ASSERT_EQ(LoadFileImage(Path("empty"), image).result, FileImageResult::kLoaded);
  EXPECT_EQ(image.size, 0u);
  EXPECT_NE(image.bytes, nullptr);
}

TEST_F(FileImageTest, MissingFilesAndDirectoriesAreNotOpened) {
  FileImage image;
  const FileImageLoad missing = LoadFileImage(Path("missing"), image);
  EXPECT_EQ(missing.result, FileImageResult::kCannotOpen);
  EXPECT_EQ(missing.error, ENOENT);
  const FileImageLoad folder = LoadFileImage(dir_.Path().string(), image);
  EXPECT_EQ(folder.result, FileImageResult::kCannotOpen);
  EXPECT_EQ(folder.error, EISDIR);  // the tools say why, with the reason given back
  EXPECT_EQ(image.bytes, nullptr);
}

TEST_F(FileImageTest, FileOverTwoGibibytesIsRefusedWithAMessage) {
  // A sparse file: its size is what counts, not its blocks on disk.
  std::FILE* f = std::fopen(Path("big").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), off_t{1} << 31), 0);
  std::fclose(f);
  FileImage image;
  EXPECT_EQ(LoadFileImage(Path("big"), image).result, FileImageResult::kTooLarge);
  EXPECT_NE(FileImageMessage(FileImageResult::kTooLarge, "big"), "");
}

}  // namespace
}  // namespace vorn
