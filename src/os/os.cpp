// The portable parts of the operating-system services: threads, why a file is refused,
// decimal and COMn names.
#include "os/os.h"

#include <limits>
#include <system_error>

namespace vorn::platform {

// Blocks until the body returns, so a body that loops must be told to stop before its Thread is
// destroyed.
Thread::~Thread() {
  Join();
}

void Thread::Join() {
  // A thread never started or already joined is not joinable, so a repeated Join does nothing.
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<Thread> ThreadStarter::Start(std::function<void()> body) {
  auto thread = std::make_unique<Thread>();
  auto finished = thread->finished_;
  try {
    thread->worker_ = std::thread([body = std::move(body), finished] {
      body();
      // Pairs with the acquire load in Finished(): whoever reads true also sees all that body
      // wrote.
      finished->store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return nullptr;  // the system refused a new thread
  }
  return thread;
}

ThreadStarter& DefaultThreadStarter() {
  static ThreadStarter starter;
  return starter;
}

std::string NotRegularReason(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory:
      return "it is a directory";
    case FileKind::kNamedPipe:
      return "it is a named pipe";
    case FileKind::kDevice:
      return "it is a device";
    case FileKind::kSocket:
      return "it is a socket";
    default:
      return "it is not a regular file";
  }
}

Status RegularFile::Refused(FileKind kind, int error) {
  // A nonzero error decides alone; kind then goes unused.
  if (error != 0) return Error(Failure::kOpen, error, SystemErrorText(error));
  return Error(Failure::kNotRegular, NotRegularReason(kind));
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Decimal ReadDecimal(std::string_view text, DecimalForm form) {
  Decimal d;
  std::size_t i = 0;
  if (form == DecimalForm::kSpaced) {
    while (i < text.size() && IsSpace(text[i])) ++i;
  }
  if (form != DecimalForm::kDigits && i < text.size() && (text[i] == '+' || text[i] == '-')) {
    d.negative = text[i++] == '-';
  }
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size() && IsDigit(text[i]); ++i, ++d.digits) {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    // Unsigned arithmetic drops the high bits: "4294967297" leaves 1.
    d.wrapped = d.wrapped * 10u + digit;
    // Tests before multiplying, so nothing overflows: after 1844674407370955161 a digit 5 gives
    // exactly the maximum, a 6 sticks at it, and so do all later digits.
    d.magnitude = d.magnitude > (kLargest - digit) / 10 ? kLargest : d.magnitude * 10 + digit;
  }
  // A sign without digits still counts: "+x" gives end 1, digits 0.
  d.end = i;
  return d;
}

std::int32_t DecimalPrefix(std::string_view text) {
  const Decimal d = ReadDecimal(text, DecimalForm::kSpaced);
  // Negating while unsigned avoids signed overflow: "-5" becomes 4294967291, then -5.
  return static_cast<std::int32_t>(d.negative ? 0u - d.wrapped : d.wrapped);
}

ComName ReadComName(std::string_view name) {
  ComName c;
  if (name.size() >= 3) {
    const auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; };
    c.com = upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M';
    c.capitals = name.compare(0, 3, "COM") == 0;
    c.number = ReadDecimal(name.substr(3), DecimalForm::kDigits);
    // "COM12" has 2 digits in 5 - 3 places; "COM1x" has 1 in 2. The prefix is not checked here:
    // "ABC7" is whole too, with com false.
    c.whole = c.number.digits > 0 && c.number.digits == name.size() - 3;
    // True for "COM0" as well as "COM01".
    c.leadingZero = c.number.digits > 0 && name[3] == '0';
  }
  return c;
}

}  // namespace vorn::platform
