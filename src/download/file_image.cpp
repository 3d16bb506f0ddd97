// Reads a download file whole into memory.
#include "download/file_image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorn {
namespace {

using platform::RegularFile;

constexpr std::size_t kFirstChunk = 4096;

// Gives null instead of throwing; callers must test it and return kNoMemory.
std::unique_ptr<std::uint8_t[]> Allocate(std::uint64_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

Error TooLarge(const std::string& path) {
  return Error(Failure::kTooLarge,
               "The file is too large to download (2147483647 bytes at most): " + path);
}

// error is the system's error number, 0 when the file ended early.
Error ShortRead(int error, const std::string& path) {
  return Error(Failure::kRead, error, "The file could not be read whole: " + path);
}

Error NoMemory() {
  return Error(Failure::kNoMemory, "Out of memory.");
}

// Fills bytes[0..size) from the file.
Status ReadFully(RegularFile& file, std::uint8_t* bytes, std::uint64_t size,
                 const std::string& path) {
  std::uint64_t got = 0;
  while (got < size) {
    Result<std::size_t> n = file.Read(bytes + got, size - got);
    if (!n) return ShortRead(n.System(), path);
    if (n.Value() == 0) return ShortRead(0, path);
    got += n.Value();
  }
  return {};
}

// A file that reports its size as it was opened: one image of that size, read whole.
Result<FileImage> LoadSized(RegularFile& file, std::uint64_t size, const std::string& path) {
  FileImage image{Allocate(size), static_cast<std::uint32_t>(size)};
  if (!image.bytes) return NoMemory();
  if (Status read = ReadFully(file, image.bytes.get(), size, path); !read) return read.Why();
  return image;
}

// A file that reports size 0: read to its end into a growing image, within the limit.
Result<FileImage> LoadToEnd(RegularFile& file, const std::string& path) {
  std::uint64_t capacity = kFirstChunk;
  std::unique_ptr<std::uint8_t[]> bytes = Allocate(capacity);
  std::uint64_t got = 0;
  for (;;) {
    if (!bytes) return NoMemory();
    Result<std::size_t> n = file.Read(bytes.get() + got, capacity - got);
    if (!n) return ShortRead(n.System(), path);
    if (n.Value() == 0) break;
    got += n.Value();
    if (got > kMaxFileImageSize) return TooLarge(path);
    if (got == capacity) {
      // One byte past the limit is enough to tell that it is too large.
      capacity = std::min(capacity * 2, kMaxFileImageSize + 1);
      std::unique_ptr<std::uint8_t[]> larger = Allocate(capacity);
      if (larger) std::memcpy(larger.get(), bytes.get(), got);
      bytes = std::move(larger);
    }
  }
  return FileImage{std::move(bytes), static_cast<std::uint32_t>(got)};
}

}  // namespace

Result<FileImage> LoadFileImage(const std::string& path) {
  RegularFile file;
  const Status opened = file.Open(path);
  if (opened.What() == Failure::kNotRegular) {
    return Error(Failure::kNotRegular,
                 "Only a regular file can be downloaded, and " + opened.Why().Text() + ": " + path);
  }
  if (!opened) {
    return Error(Failure::kOpen, opened.System(),
                 "The file cannot be read (" + opened.Why().Text() + "): " + path);
  }
  return LoadFileImage(file, path);
}

Result<FileImage> LoadFileImage(RegularFile& file, const std::string& path) {
  const std::uint64_t size = file.ReportedSize();
  if (size > kMaxFileImageSize) return TooLarge(path);
  return size > 0 ? LoadSized(file, size, path) : LoadToEnd(file, path);
}

}  // namespace vorn
