#pragma once
// The record of the download in progress, held by the main window.

#include <cstdint>
#include <memory>

#include "download/frame_assembler.h"

namespace vorn {

struct DownloadState {
  std::int32_t m_Downloading = 0;  // 1 while a download is served
  FrameAssembler m_Assembler;      // the unfinished frame carried between batches
  std::uint32_t m_BlockOffset = 0;
  std::int32_t m_BlockLength = 0;
  std::uint8_t* m_Reply = nullptr;  // the reply being built and written; null between replies
  std::uint32_t m_FileSize = 0;
  // Valid from the start of a download until the Download dialog has closed: frames behind
  // a CMD_END in the same batch still read it.
  // Shared, read-only: a server of many ports holds one image for all of them.
  std::shared_ptr<const std::uint8_t[]> m_FileImage;
  std::uint32_t m_BytesSent = 0;  // file bytes copied into replies, repeats counted
};

}  // namespace vorn
