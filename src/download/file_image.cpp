// Reads a download file whole into memory.
#include "download/file_image.h"

#include <cstring>
#include <new>

namespace vorn {
namespace {

using platform::RegularFile;

constexpr std::size_t kFirstChunk = 4096;

std::unique_ptr<std::uint8_t[]> Allocate(std::uint64_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

// Fills bytes[0..size) from the file; false with load.error set (0 when the file ended early).
bool ReadFully(RegularFile& file, std::uint8_t* bytes, std::uint64_t size, FileImageLoad& load) {
  std::uint64_t got = 0;
  while (got < size) {
    std::int64_t n = file.Read(bytes + got, size - got, load.error);
    if (n <= 0) return false;
    got += static_cast<std::uint64_t>(n);
  }
  return true;
}

// A file that reports its size as it was opened: one image of that size, read whole.
FileImageLoad LoadSized(RegularFile& file, std::uint64_t size, FileImage& image) {
  FileImageLoad load{FileImageResult::kLoaded};
  std::unique_ptr<std::uint8_t[]> bytes = Allocate(size);
  if (!bytes) return {FileImageResult::kNoMemory};
  if (!ReadFully(file, bytes.get(), size, load)) {
    load.result = FileImageResult::kShortRead;
    return load;
  }
  image.bytes = std::move(bytes);
  image.size = static_cast<std::uint32_t>(size);
  return load;
}

// A file that reports size 0: read to its end into a growing image, within the limit.
FileImageLoad LoadToEnd(RegularFile& file, FileImage& image) {
  FileImageLoad load{FileImageResult::kLoaded};
  std::uint64_t capacity = kFirstChunk;
  std::unique_ptr<std::uint8_t[]> bytes = Allocate(capacity);
  std::uint64_t got = 0;
  for (;;) {
    if (!bytes) return {FileImageResult::kNoMemory};
    std::int64_t n = file.Read(bytes.get() + got, capacity - got, load.error);
    if (n < 0) {
      load.result = FileImageResult::kShortRead;
      return load;
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
    if (got > kMaxFileImageSize) return {FileImageResult::kTooLarge};
    if (got == capacity) {
      // One byte past the limit is enough to tell that it is too large.
      capacity = std::min(capacity * 2, kMaxFileImageSize + 1);
      std::unique_ptr<std::uint8_t[]> larger = Allocate(capacity);
      if (larger) std::memcpy(larger.get(), bytes.get(), got);
      bytes = std::move(larger);
    }
  }
  image.bytes = std::move(bytes);
  image.size = static_cast<std::uint32_t>(got);
  return load;
}

}  // namespace

FileImageLoad LoadFileImage(const std::string& path, FileImage& image) {
  image = FileImage{};
  RegularFile file;
  FileImageLoad load;
  if (!file.Open(path, load.kind, load.error)) {
    load.result = load.error != 0 ? FileImageResult::kCannotOpen : FileImageResult::kNotRegular;
    return load;
  }
  std::uint64_t size = file.ReportedSize();
  if (size > kMaxFileImageSize) return {FileImageResult::kTooLarge};
  return size > 0 ? LoadSized(file, size, image) : LoadToEnd(file, image);
}

std::string NotRegularReason(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::kDirectory:
      return "it is a directory";
    case platform::FileKind::kNamedPipe:
      return "it is a named pipe";
    case platform::FileKind::kDevice:
      return "it is a device";
    case platform::FileKind::kSocket:
      return "it is a socket";
    default:
      return "it is not a regular file";
  }
}

std::string FileImageMessage(const FileImageLoad& load, const std::string& path) {
  switch (load.result) {
    case FileImageResult::kNotRegular:
      return "Only a regular file can be downloaded, and " + NotRegularReason(load.kind) + ": " +
             path;
    case FileImageResult::kTooLarge:
      return "The file is too large to download (2147483647 bytes at most): " + path;
    case FileImageResult::kShortRead:
      return "The file could not be read whole: " + path;
    case FileImageResult::kNoMemory:
      return "Out of memory.";
    default:
      return "";
  }
}

}  // namespace vorn
