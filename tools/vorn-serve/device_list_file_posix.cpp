#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>

#include "vorn-serve/device_list_file.h"

namespace vorn::tools {

namespace {

// Reads a descriptor in chunks; owns it.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {}
  ~DescriptorBuffer() override { ::close(fd_); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The bytes a first read took, handed out before any other.
  void Preload(std::size_t count) { setg(chunk_, chunk_, chunk_ + count); }
  char* Chunk() { return chunk_; }
  static constexpr std::size_t kChunk = 65536;

 protected:
  int_type underflow() override {
    ssize_t got = 0;
    do {
      got = ::read(fd_, chunk_, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return traits_type::eof();
    setg(chunk_, chunk_, chunk_ + got);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  int fd_;
  char chunk_[kChunk];
};

class DescriptorStream final : public std::istream {
 public:
  explicit DescriptorStream(std::unique_ptr<DescriptorBuffer> buffer)
      : std::istream(buffer.get()), buffer_(std::move(buffer)) {}

 private:
  std::unique_ptr<DescriptorBuffer> buffer_;
};

}  // namespace

std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why) {
  struct stat st {};
  why.clear();
  if (::stat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    return nullptr;
  }
  // O_NONBLOCK: opening a named pipe for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  auto buffer = std::make_unique<DescriptorBuffer>(fd);
  if (S_ISFIFO(st.st_mode)) {
    // Without a writer the first read finds the end at once; with one it finds bytes, or
    // none yet (EAGAIN), and the rest is read waiting as a file is.
    const ssize_t got = ::read(fd, buffer->Chunk(), DescriptorBuffer::kChunk);
    if (got == 0) {
      why = "a named pipe that no program writes";
      return nullptr;
    }
    if (got > 0) buffer->Preload(static_cast<std::size_t>(got));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DescriptorStream>(std::move(buffer));
}

}  // namespace vorn::tools
