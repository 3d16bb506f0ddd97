#include "download/file_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/stdio_file.h"

namespace vorn {
namespace {

using platform::File;

FileImageLoad Ended(FileImageResult result, int error = 0) {
  return FileImageLoad{result, error};
}

}  // namespace

FileImageLoad LoadFileImage(const std::string& path, FileImage& image) {
  image = FileImage{};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return Ended(FileImageResult::kCannotOpen, errno);
  // fopen takes a directory too; only a regular file has a size to serve.
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0) return Ended(FileImageResult::kCannotOpen, errno);
  if (!S_ISREG(st.st_mode)) {
    return Ended(FileImageResult::kCannotOpen, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }

  // 64-bit positions, so that a file past 2 GiB is measured, not misread.
  if (fseeko(file.get(), 0, SEEK_END) != 0) return Ended(FileImageResult::kTooLarge);
  off_t end = ftello(file.get());
  if (end < 0 || end > std::numeric_limits<std::int32_t>::max()) {
    return Ended(FileImageResult::kTooLarge);
  }
  std::size_t size = static_cast<std::size_t>(end);
  // At least one byte, so that an empty file still has an image.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  if (!bytes) return Ended(FileImageResult::kNoMemory);
  if (fseeko(file.get(), 0, SEEK_SET) != 0) return Ended(FileImageResult::kShortRead);
  if (size > 0 && std::fread(bytes.get(), size, 1, file.get()) != 1) {
    return Ended(FileImageResult::kShortRead);
  }
  image.bytes = std::move(bytes);
  image.size = static_cast<std::uint32_t>(size);
  return Ended(FileImageResult::kLoaded);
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
