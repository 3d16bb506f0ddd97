// bare_responder DEVICE FILE: the least a host can do to serve a file, as the practical limit
// for the benchmarks. One thread: poll, read, assemble frames, write. It answers a probe with
// 02 01 0A 03 and a block request with 02 02, the payload (0xFF past the end of the file) and
// 03, ignores every other command and exits 0 after CMD_END.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "download/vorn_protocol.h"

namespace {

constexpr std::uint8_t kStx = VORN_STX;
constexpr std::uint8_t kEtx = VORN_ETX;
constexpr std::uint8_t kProbe = VORN_CMD_PROBE;
constexpr std::uint8_t kReadBlock = VORN_CMD_READ_BLOCK;
constexpr std::uint8_t kEnd = VORN_CMD_END;
constexpr std::size_t kShortSize = VORN_SHORT_REQUEST_SIZE;
constexpr std::size_t kBlockSize = VORN_BLOCK_REQUEST_SIZE;

bool LoadFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) bytes.resize(static_cast<std::size_t>(size));
  ok = ok && (size == 0 || std::fread(bytes.data(), bytes.size(), 1, file) == 1);
  std::fclose(file);
  return ok;
}

int OpenRaw(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
  return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
  return true;
}

class Responder {
 public:
  Responder(int fd, const std::vector<std::uint8_t>& file)
      : fd_(fd), file_(file), reply_(65535 + VORN_BLOCK_REPLY_OVERHEAD) {}

  // Feeds received bytes; false once the line failed. ended() tells of CMD_END.
  bool Feed(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!Take(data[i])) return false;
    }
    return true;
  }
  bool Ended() const { return ended_; }

 private:
  // The end rule: 03 at index 8, or at index 2 unless the command is a block request. A frame
  // that reaches index 8 without it is dropped.
  bool Take(std::uint8_t byte) {
    if (length_ == 0 && byte != kStx) return true;
    frame_[length_++] = byte;
    const bool end = byte == kEtx &&
                     (length_ == kBlockSize || (length_ == kShortSize && frame_[1] != kReadBlock));
    if (end) {
      const std::size_t size = length_;
      length_ = 0;
      return Answer(size);
    }
    if (length_ == kBlockSize) length_ = 0;
    return true;
  }

  bool Answer(std::size_t size) {
    const std::uint8_t command = frame_[1];
    if (command == kEnd) ended_ = true;
    if (command == kProbe && size == kShortSize) {
      static const std::uint8_t probeReply[] = {kStx, kProbe, VORN_PROBE_ANSWER, kEtx};
      return WriteAll(fd_, probeReply, sizeof probeReply);
    }
    if (command != kReadBlock) return true;
    const std::uint32_t length = frame_[2] | frame_[3] << 8;
    const std::uint32_t offset =
        frame_[4] | frame_[5] << 8 | frame_[6] << 16 | static_cast<std::uint32_t>(frame_[7]) << 24;
    const std::size_t available = offset < file_.size() ? file_.size() - offset : 0;
    const std::size_t n = available < length ? available : length;
    reply_[0] = kStx;
    reply_[1] = kReadBlock;
    if (n > 0) std::memcpy(&reply_[2], &file_[offset], n);
    std::memset(&reply_[2 + n], VORN_FILLER, length - n);
    reply_[2 + length] = kEtx;
    return WriteAll(fd_, reply_.data(), length + VORN_BLOCK_REPLY_OVERHEAD);
  }

  int fd_;
  const std::vector<std::uint8_t>& file_;
  std::vector<std::uint8_t> reply_;
  std::uint8_t frame_[kBlockSize] = {};
  std::size_t length_ = 0;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: bare_responder DEVICE FILE\n");
    return 1;
  }
  std::vector<std::uint8_t> file;
  if (!LoadFile(argv[2], file)) {
    std::fprintf(stderr, "bare_responder: cannot read %s\n", argv[2]);
    return 3;
  }
  int fd = OpenRaw(argv[1]);
  if (fd < 0) {
    std::fprintf(stderr, "bare_responder: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  tcflush(fd, TCIOFLUSH);  // as a host that opens the line, drop what came before

  Responder responder(fd, file);
  std::uint8_t chunk[4096];
  while (!responder.Ended()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0 && responder.Feed(chunk, static_cast<std::size_t>(n))) continue;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    break;  // hung up, or the line failed
  }
  close(fd);
  return responder.Ended() ? 0 : 4;
}
