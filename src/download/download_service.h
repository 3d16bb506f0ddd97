#pragma once
// Answers the target's requests from the file image: the handler of WM_COMM_RXCHAR and its
// frame handler, and the start and end of a download. User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "download/download_state.h"
#include "download/served_ranges.h"
#include "platform/box_episode.h"
#include "platform/serial_device.h"
#include "platform/window_message.h"
#include "serial/byte_queue.h"

namespace vorn {

class CSerialPort;

// Writes a reply and returns the bytes that went out, as the serial port's Write does.
using ReplyWriter = std::function<platform::DWORD(const std::uint8_t* data, platform::DWORD)>;

class DownloadService {
 public:
  // Requests come from the port's receive queue and replies go to its Write.
  explicit DownloadService(CSerialPort& port);
  // Tests feed a queue of their own and take the replies through writer.
  DownloadService(CByteQueue& queue, ReplyWriter writer)
      : m_Queue(queue), m_Write(std::move(writer)) {}

  // Drains the queue; serves its frames while a download runs, otherwise discards the
  // bytes and asks the Download dialog to close. A notification that arrives while a box of
  // this handling is open only marks that more bytes are due: they are drained after the
  // suspended batch, so frames are always handled in stream order.
  std::intptr_t OnCommRxChar(platform::WPARAM wParam, platform::LPARAM lParam);
  void HandleFrame(const std::uint8_t* frame, std::int32_t endIndex);

  // Starts serving image; a frame left pending by earlier bytes is discarded first, so it
  // cannot corrupt the first request of this download.
  // The image may be shared: several ports serve one file.
  void BeginDownload(std::shared_ptr<const std::uint8_t[]> image, std::uint32_t size);
  // Releases the image; m_BytesSent and m_Downloading become 0.
  void FinishDownload();
  // Ends the download from inside a reply's wait (the user cancelled, the server is told to
  // stop): that reply counts as not sent, without a box, and the frames left in its batch
  // are not answered. Later bytes are discarded as after CMD_END.
  void AbandonDownload();
  // Where progress and the request to close go; g_hDownloadWnd when none is set. A server of
  // many ports gives each port a window of its own.
  void SetProgressWindow(platform::HWND window) { m_ProgressWnd = window; }

  // The file bytes of every reply written whole since BeginDownload; kept after the end.
  const ServedRanges& Served() const { return m_Served; }

  DownloadState m_State;

 private:
  void DrainAndHandle();
  void SendProbeReply();
  void ServeBlock(const std::uint8_t* frame);
  platform::HWND ProgressWindow() const;
  platform::DWORD WriteReply(const std::uint8_t* data, platform::DWORD count);

  CByteQueue& m_Queue;
  CSerialPort* m_Port = nullptr;  // null: replies go to m_Write
  ReplyWriter m_Write;
  bool m_Handling = false;
  bool m_MoreDue = false;
  // One handling, with the drains it defers, is one episode: a text's box is shown once in it,
  // so a batch of unknown frames gives one "Error" box, not one each.
  platform::BoxEpisode m_Boxes;
  bool m_Abandoned = false;
  ServedRanges m_Served;
  platform::HWND m_ProgressWnd = platform::kNoWindow;
  std::uint8_t m_Batch[kBatchSize];
};

}  // namespace vorn
