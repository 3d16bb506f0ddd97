// The file image on what only POSIX has: named pipes, devices, files under /proc, and the
// errno of a failed open. file_image_test.cpp has the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "download/file_image.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using platform::FileKind;

class FileImageTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing_support::TempDir dir_;
};

TEST_F(FileImageTest, MissingFileTellsEnoent) {
  Result<FileImage> image = LoadFileImage(Path("missing"));
  EXPECT_EQ(image.What(), Failure::kOpen);
  EXPECT_EQ(image.System(), ENOENT);
  EXPECT_EQ(image.Why().Text(),
            "The file cannot be read (No such file or directory): " + Path("missing"));
}

// A named pipe with no writer would hold an open for ever; it and a device are refused before
// they are opened, with a message that says what they are (a directory: file_image_test).
struct SpecialCase {
  std::string name;
  FileKind kind;
  std::string reason;
};

class SpecialFiles : public FileImageTest, public testing::WithParamInterface<SpecialCase> {
 protected:
  std::string Make() {
    std::string path = Path("special");
    switch (GetParam().kind) {
      case FileKind::kNamedPipe:
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
      default:
        return "/dev/null";  // looked at, never opened
    }
  }
};

TEST_P(SpecialFiles, AreRefusedAtOnceWithTheirKind) {
  std::string path = Make();
  auto loading = std::async(std::launch::async, [&] { return LoadFileImage(path); });
  if (loading.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    // A writer lets an open that waits for one return, so that the test can end.
    int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    loading.wait();
    if (writer >= 0) close(writer);
    FAIL() << "opening " << path << " blocked";
  }
  Result<FileImage> image = loading.get();
  EXPECT_EQ(image.What(), Failure::kNotRegular);
  EXPECT_EQ(image.System(), 0);
  EXPECT_EQ(platform::NotRegularReason(GetParam().kind), GetParam().reason);
  EXPECT_EQ(image.Why().Text(),
            "Only a regular file can be downloaded, and " + GetParam().reason + ": " + path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFiles,
    testing::Values(SpecialCase{"NamedPipe", FileKind::kNamedPipe, "it is a named pipe"},
                    SpecialCase{"Device", FileKind::kDevice, "it is a device"}),
    [](const testing::TestParamInfo<SpecialCase>& p) { return p.param.name; });

// Files under /proc report size 0 and make their content as they are read.
TEST_F(FileImageTest, RegularFileReportingSizeZeroIsReadToItsEnd) {
  const std::string path = "/proc/self/status";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || st.st_size != 0 || !S_ISREG(st.st_mode)) {
    GTEST_SKIP() << path << " is not a regular file of size 0 here";
  }
  Result<FileImage> image = LoadFileImage(path);
  ASSERT_TRUE(image.Ok()) << image.Why().Text();
  std::string text(reinterpret_cast<char*>(image->bytes.get()), image->size);
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("\nPid:"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');  // whole, to its last line
}

TEST_F(FileImageTest, SizeZeroContentLongerThanOneChunkIsReadWhole) {
  // /proc/self/maps of this test process runs to several kilobytes.
  const std::string path = "/proc/self/maps";
  std::ifstream in(path, std::ios::binary);
  std::stringstream direct;
  direct << in.rdbuf();
  if (direct.str().size() <= 4096) GTEST_SKIP() << path << " is too short here";
  Result<FileImage> image = LoadFileImage(path);
  ASSERT_TRUE(image.Ok()) << image.Why().Text();
  EXPECT_GT(image->size, 4096u);
  std::string text(reinterpret_cast<char*>(image->bytes.get()), image->size);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace vorn
