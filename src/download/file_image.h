#pragma once
// Reads a download file whole into memory, once, before the download starts.

#include <cstdint>
#include <memory>
#include <string>

namespace vorn {

enum class FileImageResult {
  kLoaded,
  kCannotOpen,  // treated as absent: no message, no download
  kTooLarge,    // its size does not fit a signed 32-bit file position
  kShortRead,   // it read back shorter than its size (it shrank, or a read error)
  kNoMemory,
};

struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t size = 0;
};

struct FileImageLoad {
  FileImageResult result = FileImageResult::kCannotOpen;
  int error = 0;  // with kCannotOpen: the system's reason, an errno value (EISDIR for a folder)
};

FileImageLoad LoadFileImage(const std::string& path, FileImage& image);

// The message box text for a refused file, empty for kLoaded and kCannotOpen.
std::string FileImageMessage(FileImageResult result, const std::string& path);

}  // namespace vorn
