// The request handling: the target's requests answered from the file image.
#include "download/download_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "download/frame_assembler.h"

namespace vorn {

std::intptr_t DownloadService::OnCommRxChar(platform::WPARAM, platform::LPARAM) {
  if (m_Handling) {
    m_MoreDue = true;  // a box of ours is open: scanning now would overtake the batch
    return 0;
  }
  m_Handling = true;
  do {
    m_MoreDue = false;
    DrainAndHandle();
  } while (m_MoreDue);
  m_Handling = false;
  m_Boxes.End();
  if (m_LineLostDue) {
    m_LineLostDue = false;  // the rest of the suspended batch went first
    m_Listener.LineLostDue();
  }
  return 0;
}

void DownloadService::OnCommLineLost() {
  if (m_Handling) {
    m_LineLostDue = true;
    return;
  }
  m_Listener.LineLostDue();
}

void DownloadService::DrainAndHandle() {
  std::int32_t count = Drain(m_Queue, m_Batch);
  // A pass can find the queue already emptied by an earlier one; that must not reach Over().
  if (count == 0) return;
  // Tested once for the batch, after the bytes have left the queue, so stale bytes are gone before
  // the next download.
  if (m_State.m_Downloading != 1) {
    m_Listener.Over();
    return;
  }
  m_State.m_Assembler.Scan(m_Batch, count, [this](const std::uint8_t* frame, std::int32_t end) {
    HandleFrame(frame, end);
  });
}

void DownloadService::HandleFrame(const std::uint8_t* frame, std::int32_t endIndex) {
  if (m_Abandoned) return;
  switch (frame[1]) {
    case CMD_PROBE:
      if (endIndex == kShortFrameEnd) SendProbeReply();
      break;
    case CMD_READ_BLOCK:
      ServeBlock(frame);
      break;
    case CMD_OOPS:
      Tell(Failure::kInput, "Ooops");
      break;
    case CMD_END:
      m_State.m_Downloading = 0;
      break;
    default:
      Tell(Failure::kInput, "Error");
      break;
  }
}

void DownloadService::Tell(Failure what, const char* text) {
  if (m_Boxes.First(text)) m_Listener.Failed(Error(what, text));
}

void DownloadService::SendProbeReply() {
  static constexpr std::uint8_t kProbeReply[] = {STX, CMD_PROBE, kProbeAnswer, ETX};
  std::uint8_t reply[sizeof kProbeReply];
  std::memcpy(reply, kProbeReply, sizeof reply);
  m_Write(reply, sizeof reply);  // a short probe reply goes unreported
  ++m_State.m_Probes;
}

void DownloadService::ServeBlock(const std::uint8_t* frame) {
  DownloadState& s = m_State;
  RequestFrame request = RequestFrame::FromBlockRequest(frame);
  s.m_BlockLength = request.length;
  s.m_BlockOffset = request.offset;

  const std::size_t replySize = static_cast<std::size_t>(s.m_BlockLength) + kBlockReplyOverhead;
  std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[replySize]);
  if (!reply) {
    Tell(Failure::kNoMemory, "Out of memory.");
    return;
  }
  std::memset(reply.get(), kFiller, replySize);  // filler past the end of the file
  reply[0] = STX;
  reply[1] = CMD_READ_BLOCK;
  std::uint32_t n = 0;
  if (s.m_BlockOffset < s.m_FileSize) {
    n = std::min<std::uint32_t>(static_cast<std::uint32_t>(s.m_BlockLength),
                                s.m_FileSize - s.m_BlockOffset);
    std::memcpy(&reply[2], &s.m_FileImage[s.m_BlockOffset], n);
  }
  s.m_BytesSent += n;
  reply[replySize - 1] = ETX;

  platform::DWORD written = m_Write(reply.get(), static_cast<platform::DWORD>(replySize));
  if (written < replySize) {
    if (!m_Abandoned) Tell(Failure::kWrite, "Incomplete written");
  } else {
    m_Served.Add(s.m_BlockOffset, static_cast<std::uint32_t>(s.m_BlockLength));
    m_Listener.Progress(s.m_BytesSent);
  }
}

void DownloadService::BeginDownload(std::shared_ptr<const std::uint8_t[]> image,
                                    std::uint32_t size) {
  m_State.m_Assembler.DiscardPending();
  m_State.m_FileImage = std::move(image);
  m_State.m_FileSize = size;
  m_Served.Clear(size);
  m_State.m_Probes = 0;
  m_State.m_Downloading = 1;
  m_Abandoned = false;
}

void DownloadService::FinishDownload() {
  m_State.m_BytesSent = 0;
  m_State.m_Downloading = 0;
  m_State.m_FileImage.reset();
  m_Abandoned = false;
}

void DownloadService::AbandonDownload() {
  m_State.m_Downloading = 0;
  m_Abandoned = true;
}

void ServedRanges::Add(std::uint64_t offset, std::uint64_t length) {
  if (offset >= m_FileSize) return;
  std::uint64_t begin = offset;
  // Clipping the length before adding keeps the sum from overflowing.
  std::uint64_t end = offset + std::min(length, m_FileSize - offset);
  if (begin == end) return;

  // In order: the block starts at or after the end of the last range.
  if (m_Served.empty() || begin >= std::prev(m_Served.end())->second) {
    if (!m_Served.empty() && begin == std::prev(m_Served.end())->second) {
      std::prev(m_Served.end())->second = end;
    } else {
      m_Served.emplace_hint(m_Served.end(), begin, end);
    }
    m_Covered += end - begin;
    return;
  }

  // Otherwise merge with every range it overlaps or touches.
  auto it = m_Served.upper_bound(begin);
  // upper_bound skips a range that starts at or before begin, yet that one may reach it.
  if (it != m_Served.begin() && std::prev(it)->second >= begin) --it;
  // With 0-100 and 200-300 held, adding 50-200 absorbs both and leaves 0-300; m_Covered goes from
  // 200 to 0, then to 300.
  while (it != m_Served.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    m_Covered -= it->second - it->first;
    it = m_Served.erase(it);
  }
  m_Served.emplace_hint(it, begin, end);
  m_Covered += end - begin;
}

void ServedRanges::Clear(std::uint64_t fileSize) {
  m_FileSize = fileSize;
  m_Covered = 0;
  m_Served.clear();
}

std::vector<ServedRanges::Range> ServedRanges::Missing(std::size_t limit) const {
  std::vector<Range> missing;
  std::uint64_t from = 0;
  // from is the end of the range before, so a gap is whatever lies between it and the next begin.
  for (const auto& [begin, end] : m_Served) {
    if (missing.size() == limit) return missing;
    if (begin > from) missing.emplace_back(from, begin);
    from = end;
  }
  if (missing.size() < limit && from < m_FileSize) missing.emplace_back(from, m_FileSize);
  return missing;
}

std::size_t ServedRanges::MissingCount() const {
  if (m_Served.empty()) return m_FileSize > 0 ? 1 : 0;
  // Stored ranges never touch, so each neighbouring pair has exactly one gap between.
  std::size_t gaps = m_Served.size() - 1;
  if (m_Served.begin()->first > 0) ++gaps;
  if (std::prev(m_Served.end())->second < m_FileSize) ++gaps;
  return gaps;
}

}  // namespace vorn
