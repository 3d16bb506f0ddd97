#pragma once
// The simulated target, one request at a time: sends the requests a target sends and reads
// the host's replies, on a descriptor it does not own (a pty's far side, or an opened device).
//
// Every call waits with poll under its own time-out and never spins. A call that fails says
// why: kTimeout (the reply did not come whole in time), kHangUp (the host's side of the line
// went away), kInput (the reply's framing was wrong), kInterrupted (the stop flag was raised
// while waiting), kRead, kWrite or kSystem (a read, write or poll failed otherwise, with the
// system's error number). After a failed ReadBlock the line may still carry the rest of a
// late reply, so a caller that goes on should Probe first (Probe drops whatever is waiting
// before it asks).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/result.h"
#include "sim/line_pacing.h"

namespace vorn::sim {

class Target {
 public:
  using Clock = std::chrono::steady_clock;

  // fd must stay open while the target uses it; it is made non-blocking. When stop is given,
  // a wait fails with kInterrupted once *stop is true: a signal handler that sets it ends
  // the wait it interrupted.
  explicit Target(int fd, const std::atomic<bool>* stop = nullptr);
  // Goes on over another descriptor, a device opened again after it hung up.
  void Reattach(int fd);

  // Paces the line from now on (see line_pacing.h): each request is written only once the
  // host could see it, and each reply is taken as received only once it could be complete.
  // Those waits sleep; a raised stop flag ends them within tens of milliseconds.
  void SetPacing(const LinePacing& pacing) { pacer_ = LinePacer(pacing); }

  // Sends 02 01 03 and expects 02 01 0A 03. Bytes already waiting are dropped first, so a
  // late answer to an earlier request is not taken for this one.
  Status Probe(std::chrono::milliseconds timeout);
  // Sends a block request and reads exactly length + 3 reply bytes: 02 02, the payload
  // (file bytes, then 0xFF past the end of the file), 03. payload gets the length bytes.
  // LastTurnaround() is then the time from the request's last byte written to the reply's
  // last byte read; on a paced line, from its last byte on the wire to the reply's modelled
  // completion, as a target on a real line would see it.
  Status ReadBlock(std::uint32_t offset, std::uint16_t length, std::vector<std::uint8_t>& payload,
                   std::chrono::milliseconds timeout);
  // Sends CMD_END, 02 0A 03; the host sends nothing back.
  Status SendEnd(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends one byte of any value, as a target's later output would.
  Status SendByte(std::uint8_t byte, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Drops what arrives until the line has been quiet for quiet (or fails otherwise), for
  // example the answers to earlier probes that a host read late. Returns the count dropped.
  std::size_t DropUntilQuiet(std::chrono::milliseconds quiet);

  Clock::duration LastTurnaround() const { return turnaround_; }

 private:
  // Sends a whole frame, paced; sent gets the time its last byte left the target, deadline
  // now plus timeout once it has been handed over.
  Status Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
              Clock::time_point& sent, Clock::time_point& deadline);
  // Waits until a reply of size bytes whose first byte came at firstSeen could be whole
  // on the paced line.
  Status AwaitReplyComplete(Clock::time_point firstSeen, std::size_t size);
  Status WriteAll(const std::uint8_t* data, std::size_t size, Clock::time_point deadline);
  // firstSeen, when given, gets the time the first of these bytes was read.
  Status ReadExactly(std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                     Clock::time_point* firstSeen = nullptr);
  Status SleepUntil(Clock::time_point when);
  // Waits for events on the descriptor; revents gets those that came.
  Status WaitFor(short events, Clock::time_point deadline, short& revents);
  void DropWaiting();

  int fd_;
  const std::atomic<bool>* stop_;
  LinePacer pacer_;
  Clock::duration turnaround_{};
};

}  // namespace vorn::sim
