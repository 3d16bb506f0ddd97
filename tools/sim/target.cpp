// The simulated target, one request at a time.
#include "sim/target.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "download/frame_assembler.h"
#include "os/tty_posix.h"

namespace vorn::sim {

namespace {

// Plays the target's side of a framed request-and-reply exchange over a non-blocking descriptor.
// Probe, ReadBlock, SendEnd and SendByte pass their bytes to Send, which also fixes the deadline
// that the reads of a reply then share. WriteAll and ReadExactly try the system call first and go
// to WaitFor only when the line takes or gives nothing. With pacing on, the pacer decides when a
// request is written and when a reply counts as received, while the bytes stay the same.
std::string Hex(std::uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

Error HungUp() {
  return Error(Failure::kHangUp, "the line hung up");
}

Error Interrupted() {
  return Error(Failure::kInterrupted, "interrupted");
}

// A call into the system that failed: what it was, and errno's text.
Error Failed(Failure what, const char* call) {
  // Saved before the text is built, since that may allocate and change errno; the number and the
  // text then tell of the same failure.
  const int error = errno;
  return Error(what, error, std::string(call) + ": " + std::strerror(error));
}

}  // namespace

Target::Target(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {
  // O_NONBLOCK is added to the flags already set. The loops below depend on it: a blocking read or
  // write would hold the thread past its deadline.
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

// Only the descriptor changes; pacing, stop flag and last turnaround carry over. The old
// descriptor is not closed here and stays the caller's to close.
void Target::Reattach(int fd) {
  fd_ = fd;
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Status Target::WaitFor(short events, Clock::time_point deadline, short& revents) {
  for (;;) {
    // Tested on every turn, so a signal that sets the flag and interrupts poll is noticed when
    // EINTR leads back here.
    if (stop_ != nullptr && stop_->load()) return Interrupted();
    pollfd p{fd_, events, 0};
    // Worked out afresh from the fixed deadline, so repeated interruptions do not lengthen the
    // wait.
    int rc = poll(&p, 1, platform::PollTimeout(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Failed(Failure::kSystem, "poll");
    if (rc == 0) return Error(Failure::kTimeout, "no reply in time");
    revents = p.revents;
    // Bytes that came before a hang-up are still read; the read then tells of the end.
    if (revents & events) return {};
    // poll itself succeeded here, so errno says nothing about the bad descriptor and EBADF is
    // given by hand. What is left after this, an error or hang-up without the wanted event, counts
    // as a hang-up.
    if (revents & POLLNVAL) return Error(Failure::kSystem, EBADF, "the descriptor is not open");
    return HungUp();
  }
}

Status Target::WriteAll(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) return HungUp();
    if (n < 0 && errno != EAGAIN) return Failed(Failure::kWrite, "write");
    // Reached when the line is full (EAGAIN) or took nothing. The deadline is looked at only in
    // this wait, so bytes the line accepts at once go out even if it has passed.
    short revents = 0;
    if (Status ready = WaitFor(POLLOUT, deadline, revents); !ready) return ready;
  }
  return {};
}

Status Target::ReadExactly(std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                           Clock::time_point* firstSeen) {
  while (size > 0) {
    ssize_t n = read(fd_, data, size);
    if (n > 0) {
      if (firstSeen != nullptr) *firstSeen = Clock::now();
      // Cleared after the first bytes, so later pieces of the same reply do not move the recorded
      // time.
      firstSeen = nullptr;
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // A pty's far side reads EIO once the near side has gone; a device reads 0.
    if (n == 0 || (n < 0 && errno == EIO)) return HungUp();
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Failed(Failure::kRead, "read");
    short revents = 0;
    if (Status ready = WaitFor(POLLIN, deadline, revents); !ready) return ready;
  }
  return {};
}

Status Target::SleepUntil(Clock::time_point when) {
  // In slices, so that a raised stop flag is seen while a slow line's frame is on the wire.
  constexpr auto kSlice = std::chrono::milliseconds(50);
  // A time already past returns at once. One 120 ms ahead is slept in slices of about 50, 50 and
  // 20 ms, with the flag tested before each.
  for (auto now = Clock::now(); now < when; now = Clock::now()) {
    if (stop_ != nullptr && stop_->load()) return Interrupted();
    std::this_thread::sleep_until(std::min(when, now + kSlice));
  }
  return {};
}

Status Target::Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
                    Clock::time_point& sent, Clock::time_point& deadline) {
  if (pacer_.Pacing().Paced()) {
    const LinePacer::Request request = pacer_.SendRequest(Clock::now(), size);
    if (Status slept = SleepUntil(request.due); !slept) return slept;
    // The time-out starts after the paced sleep, so a slow line's transmission time does not use
    // up the time allowed for the reply.
    deadline = Clock::now() + timeout;
    // The pacer's modelled time, not the moment of the write, so that turnaround is measured as on
    // the modelled line.
    sent = request.sent;
    return WriteAll(data, size, deadline);
  }
  // Without pacing, one deadline covers both the write and the reply that follows.
  deadline = Clock::now() + timeout;
  if (Status written = WriteAll(data, size, deadline); !written) return written;
  sent = Clock::now();
  return {};
}

// Needs a firstSeen that ReadExactly has filled in, so it is called only after at least one reply
// byte was read.
Status Target::AwaitReplyComplete(Clock::time_point firstSeen, std::size_t size) {
  if (!pacer_.Pacing().Paced()) return {};
  return SleepUntil(pacer_.ReplyComplete(firstSeen, size));
}

void Target::DropWaiting() {
  std::uint8_t sink[4096];
  // Ends at the first read that yields nothing, be it an empty line, a hang-up or an error; a
  // lasting failure shows up again in the caller's next read or write.
  while (read(fd_, sink, sizeof sink) > 0) {
  }
}

std::size_t Target::DropUntilQuiet(std::chrono::milliseconds quiet) {
  std::size_t dropped = 0;
  std::uint8_t sink[4096];
  for (;;) {
    ssize_t n = read(fd_, sink, sizeof sink);
    if (n > 0) {
      dropped += static_cast<std::size_t>(n);
      continue;
    }
    short revents = 0;
    // The quiet time starts anew after each arrival: with 200 ms asked for, bytes coming every 150
    // ms keep the loop going.
    if (WaitFor(POLLIN, Clock::now() + quiet, revents)) continue;
    return dropped;  // quiet, as was the aim, or a line that failed: the next call says so
  }
}

Status Target::Probe(std::chrono::milliseconds timeout) {
  DropWaiting();
  const std::uint8_t request[] = {STX, CMD_PROBE, ETX};
  Clock::time_point sent, deadline, firstSeen;
  if (Status sentAll = Send(request, sizeof request, timeout, sent, deadline); !sentAll) {
    return sentAll;
  }
  std::uint8_t reply[VORN_PROBE_REPLY_SIZE] = {};
  if (Status read = ReadExactly(reply, sizeof reply, deadline, &firstSeen); !read) return read;
  if (Status whole = AwaitReplyComplete(firstSeen, sizeof reply); !whole) return whole;
  // Checked only once the whole reply is in, so a garbled answer with too few bytes ends as
  // kTimeout and not as kInput.
  if (reply[0] != STX || reply[1] != CMD_PROBE || reply[2] != kProbeAnswer || reply[3] != ETX) {
    return Error(Failure::kInput, "probe reply is " + Hex(reply[0]) + " " + Hex(reply[1]) + " " +
                                      Hex(reply[2]) + " " + Hex(reply[3]) + ", not 02 01 0A 03");
  }
  return {};
}

Status Target::ReadBlock(std::uint32_t offset, std::uint16_t length,
                         std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout) {
  std::uint8_t request[kBlockRequestSize];
  RequestFrame{length, offset}.ToBlockRequest(request);
  Clock::time_point sent, deadline, firstSeen;
  if (Status sentAll = Send(request, sizeof request, timeout, sent, deadline); !sentAll) {
    return sentAll;
  }

  std::uint8_t head[2] = {};
  if (Status read = ReadExactly(head, sizeof head, deadline, &firstSeen); !read) return read;
  // A wrong start returns at once and leaves the rest of the reply on the line, which must be
  // dropped before the next request.
  if (head[0] != STX || head[1] != CMD_READ_BLOCK) {
    return Error(Failure::kInput,
                 "block reply begins " + Hex(head[0]) + " " + Hex(head[1]) + ", not 02 02");
  }
  payload.resize(length);
  if (Status read = ReadExactly(payload.data(), length, deadline); !read) return read;
  std::uint8_t tail = 0;
  if (Status read = ReadExactly(&tail, 1, deadline); !read) return read;
  // The 3 extra bytes are STX, the command and ETX: a 4096-byte block is paced as 4099 bytes.
  if (Status whole = AwaitReplyComplete(firstSeen, std::size_t{length} + 3); !whole) {
    return whole;
  }
  // Set before the tail is checked, so a reply with a wrong last byte still updates it; a failure
  // further up leaves the previous block's value.
  turnaround_ = Clock::now() - sent;
  if (tail != ETX) return Error(Failure::kInput, "block reply ends " + Hex(tail) + ", not 03");
  return {};
}

// Success means that the frame was written, not that the host has read or handled it.
Status Target::SendEnd(std::chrono::milliseconds timeout) {
  const std::uint8_t request[] = {STX, CMD_END, ETX};
  Clock::time_point sent, deadline;
  return Send(request, sizeof request, timeout, sent, deadline);
}

Status Target::SendByte(std::uint8_t byte, std::chrono::milliseconds timeout) {
  Clock::time_point sent, deadline;
  return Send(&byte, 1, timeout, sent, deadline);
}

}  // namespace vorn::sim
