// 64-bit file positions on every platform: mingw's off_t is 32 bits without this, and a file
// of 4 GiB + 100 bytes would measure 100 bytes and be served truncated.
#define _FILE_OFFSET_BITS 64

#include "download/file_image.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

namespace vorn {
namespace {

static_assert(sizeof(off_t) == 8, "file sizes are measured with 64 bits");

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

FileImageResult LoadFileImage(const std::string& path, FileImage& image) {
  image = FileImage{};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return FileImageResult::kCannotOpen;
  // fopen takes a directory too; only a regular file has a size to serve.
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0) return FileImageResult::kCannotOpen;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // for callers that explain the refusal
    return FileImageResult::kCannotOpen;
  }

  // Measured with 64 bits, so that a file past 2 GiB (or 4 GiB) is refused, not misread.
  if (fseeko(file.get(), 0, SEEK_END) != 0) return FileImageResult::kTooLarge;
  off_t end = ftello(file.get());
  if (end < 0 || end > std::numeric_limits<std::int32_t>::max()) {
    return FileImageResult::kTooLarge;
  }
  std::size_t size = static_cast<std::size_t>(end);
  // At least one byte, so that an empty file still has an image.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  if (!bytes) return FileImageResult::kNoMemory;
  if (fseeko(file.get(), 0, SEEK_SET) != 0) return FileImageResult::kShortRead;
  if (size > 0 && std::fread(bytes.get(), size, 1, file.get()) != 1) {
    return FileImageResult::kShortRead;
  }
  image.bytes = std::move(bytes);
  image.size = static_cast<std::uint32_t>(size);
  return FileImageResult::kLoaded;
}

std::string FileImageMessage(FileImageResult result, const std::string& path) {
  switch (result) {
    case FileImageResult::kTooLarge:
      return "The file is too large to download (2 GiB at most): " + path;
    case FileImageResult::kShortRead:
      return "The file could not be read whole: " + path;
    case FileImageResult::kNoMemory:
      return "Out of memory.";
    default:
      return "";
  }
}

}  // namespace vorn
