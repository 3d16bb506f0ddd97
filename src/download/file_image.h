#pragma once
// Reads a download file whole into memory, once, before the download starts.

#include <cstdint>
#include <memory>
#include <string>

#include "os/os.h"
#include "os/result.h"

namespace vorn {

// The largest file served: its positions must fit a signed 32-bit file position.
inline constexpr std::uint64_t kMaxFileImageSize = 2147483647;

struct FileImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t size = 0;
};

// Never blocks on opening. A regular file that reports size 0 is read to its end (files under
// /proc do so) and served with what it holds. A failure's text is the message box text:
//   kOpen        it cannot be opened (System: why)
//   kNotRegular  a directory, a named pipe, a device: refused before it is opened
//   kTooLarge    more than kMaxFileImageSize bytes
//   kRead        it read back shorter than its size: it shrank (System 0), or a read error
//   kNoMemory    the image cannot be allocated
Result<FileImage> LoadFileImage(const std::string& path);
// The same for a file already opened; path only names it in the texts.
Result<FileImage> LoadFileImage(platform::RegularFile& file, const std::string& path);

}  // namespace vorn
