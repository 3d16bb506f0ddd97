#pragma once
// The record of the download in progress, held by the main window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "download/frame_assembler.h"
#include "os/result.h"
#include "os/serial_device.h"
#include "runtime/message_box.h"
#include "runtime/window_message.h"
#include "serial/byte_queue.h"

namespace vorn {

struct DownloadState {
  std::int32_t m_Downloading = 0;  // 1 while a download is served
  FrameAssembler m_Assembler;      // the unfinished frame carried between batches
  std::uint32_t m_BlockOffset = 0;
  std::int32_t m_BlockLength = 0;
  std::uint32_t m_FileSize = 0;
  // Valid from the start of a download until the Download dialog has closed: frames behind
  // a CMD_END in the same batch still read it.
  // Shared, read-only: a server of many ports holds one image for all of them.
  std::shared_ptr<const std::uint8_t[]> m_FileImage;
  std::uint32_t m_BytesSent = 0;  // file bytes copied into replies, repeats counted
  std::uint32_t m_Probes = 0;     // probes answered since the download began: a board starting
};

// Which bytes of a file a download has served: the distinct bytes and the ranges never asked
// for. Blocks usually come in order, each right after the last, so that case costs no search.
class ServedRanges {
 public:
  using Range = std::pair<std::uint64_t, std::uint64_t>;  // [begin, end)

  explicit ServedRanges(std::uint64_t fileSize = 0) : m_FileSize(fileSize) {}

  // Counts [offset, offset + length) as served, clipped to the file.
  void Add(std::uint64_t offset, std::uint64_t length);
  // Forgets every range; the next download may have another size.
  void Clear(std::uint64_t fileSize);
  void Clear() { Clear(m_FileSize); }

  std::uint64_t FileSize() const { return m_FileSize; }
  std::uint64_t Covered() const { return m_Covered; }
  bool Complete() const { return m_Covered == m_FileSize; }
  // The ranges never served, in file order; at most limit of them.
  std::vector<Range> Missing(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
  std::size_t MissingCount() const;

 private:
  std::uint64_t m_FileSize;
  std::uint64_t m_Covered = 0;
  std::map<std::uint64_t, std::uint64_t> m_Served;  // begin -> end, apart and not touching
};

// Answers the target's requests from the file image: the handler of received bytes and its
// frame handler, and the start and end of a download. Used by one thread at a time: the one
// that handles its port's notifications (port/port_session.h says which).
// Writes a reply and returns the bytes that went out, as the serial port's Write does.
using ReplyWriter = std::function<platform::DWORD(const std::uint8_t* data, platform::DWORD)>;

// Where the request handling tells how its download goes; called on the handling thread.
class DownloadListener {
 public:
  // A block reply went out whole; bytesSent is the file bytes sent so far.
  virtual void Progress(std::uint32_t bytesSent) = 0;
  // Bytes came while no download is served: whatever shows the download should close.
  virtual void Over() = 0;
  // The line went (OnCommLineLost) and no handling is under way any more: now its loss can be
  // handled.
  virtual void LineLostDue() {}
  // Inside a handling, a request that could not be served as asked, for the owner to show:
  // the target's own complaint ("Ooops", kInput), a command the protocol does not have
  // ("Error", kInput), no memory for a reply ("Out of memory.", kNoMemory), a reply not
  // written whole ("Incomplete written", kWrite). Each text once a handling. The scan goes
  // on when the call returns (after the application's box is dismissed; the guard defers
  // the notifications that come meanwhile).
  virtual void Failed(const Error& error) = 0;

 protected:
  ~DownloadListener() = default;
};

class DownloadService {
 public:
  // Requests come from queue (a port's m_QueueRead), replies go to writer (its Write).
  DownloadService(CByteQueue& queue, ReplyWriter writer, DownloadListener& listener)
      : m_Queue(queue), m_Write(std::move(writer)), m_Listener(listener) {}

  // Drains the queue; serves its frames while a download runs, otherwise discards the
  // bytes and tells the listener it is over. A notification that arrives while a box of
  // this handling is open only marks that more bytes are due: they are drained after the
  // suspended batch, so frames are always handled in stream order.
  std::intptr_t OnCommRxChar(platform::WPARAM wParam, platform::LPARAM lParam);
  // The line went: the listener's LineLostDue follows at once or, inside a handling, once
  // that handling is over.
  void OnCommLineLost();
  // A handling is under way on this thread's stack (a box of it is open).
  bool Handling() const { return m_Handling; }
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

  // The file bytes of every reply written whole since BeginDownload; kept after the end.
  const ServedRanges& Served() const { return m_Served; }

  DownloadState m_State;

 private:
  void DrainAndHandle();
  void SendProbeReply();
  // The listener's Failed, once a text in this handling.
  void Tell(Failure what, const char* text);
  void ServeBlock(const std::uint8_t* frame);

  CByteQueue& m_Queue;
  ReplyWriter m_Write;
  DownloadListener& m_Listener;
  // The one nesting guard: a notification that comes while a box of a handling is open (its
  // modal loop dispatches it) is only marked due, and done when that handling is over.
  bool m_Handling = false;
  bool m_MoreDue = false;      // bytes: drained again before the handling ends
  bool m_LineLostDue = false;  // the line went: told once the handling has ended
  // One handling, with the drains it defers, is one episode: a text's box is shown once in it,
  // so a batch of unknown frames gives one "Error" box, not one each.
  platform::BoxEpisode m_Boxes;
  bool m_Abandoned = false;
  ServedRanges m_Served;
  std::uint8_t m_Batch[kBatchSize];
};

}  // namespace vorn
