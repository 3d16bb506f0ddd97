#pragma once
// Reads a download file whole into memory, once, before the download starts.

#include <cstdint>
#include <memory>
#include <string>

#include "os/os.h"

namespace vorn {

// The largest file served: its positions must fit a signed 32-bit file position.
inline constexpr std::uint64_t kMaxFileImageSize = 2147483647;

enum class FileImageResult {
  kLoaded,
  kCannotOpen,  // treated as absent: no message, no download
  kNotRegular,  // a directory, a named pipe, a device: refused before it is opened
  kTooLarge,    // more than kMaxFileImageSize bytes
  kShortRead,   // it read back shorter than its size (it shrank, or a read error)
  kNoMemory,
};

struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t size = 0;
};

struct FileImageLoad {
  FileImageResult result = FileImageResult::kCannotOpen;
  int error = 0;  // the system's error number for kCannotOpen and kShortRead; 0 if none
  platform::FileKind kind = platform::FileKind::kRegular;  // what a kNotRegular path names
};

// Never blocks on opening. A regular file that reports size 0 is read to its end (files under
// /proc do so) and served with what it holds.
FileImageLoad LoadFileImage(const std::string& path, FileImage& image);

// The message box text for a refused file, empty for kLoaded and kCannotOpen.
std::string FileImageMessage(const FileImageLoad& load, const std::string& path);
// What a path that is not a regular file names, as in "it is a named pipe".
std::string NotRegularReason(platform::FileKind kind);

}  // namespace vorn
