// Line settings through the kernel's termios2.
#include "os/termios2_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorn::platform {
namespace {

// Translates between the DCB record and the kernel's termios2, and moves that state to and from a
// tty through ioctl calls. Small helpers map one field each, in both directions for data bits and
// parity. A write checks the record first, edits a copy of the device's current state, sets it,
// then reads it back, because the kernel can report success without having taken each setting.
// Saving and restoring bypass the DCB and carry the raw structure, so they also keep what a DCB
// has no field for.
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;

// The request is TIOCMBIS or TIOCMBIC, which take a pointer to a mask of lines, hence the address
// of the parameter.
bool ModemLine(int fd, unsigned long request, int line) {
  if (ioctl(fd, request, &line) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;  // a pty has no modem lines to act on
}

bool GetModemLines(int fd, int& lines) {
  lines = 0;
  return ioctl(fd, TIOCMGET, &lines) == 0;
}

tcflag_t SizeBits(BYTE byteSize) {
  switch (byteSize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

BYTE ByteSizeOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

bool ParityBits(BYTE parity, tcflag_t& bits) {
  switch (parity) {
    case NOPARITY:
      bits = 0;
      return true;
    case ODDPARITY:
      bits = PARENB | PARODD;
      return true;
    case EVENPARITY:
      bits = PARENB;
      return true;
    case MARKPARITY:
      bits = PARENB | CMSPAR | PARODD;
      return true;
    case SPACEPARITY:
      bits = PARENB | CMSPAR;
      return true;
    default:
      return false;
  }
}

// PARENB is tested first because the other two bits mean nothing without it. PARENB with CMSPAR
// and no PARODD gives SPACEPARITY, the reverse of ParityBits.
BYTE ParityOf(tcflag_t cflag) {
  if (!(cflag & PARENB)) return NOPARITY;
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// 1.5 stop bits exist only with 5 data bits, 2 never with 5: the rule the settings follow.
bool StopBitsAllowed(const DCB& dcb) {
  switch (dcb.StopBits) {
    case ONESTOPBIT:
      return true;
    case ONE5STOPBITS:
      return dcb.ByteSize == 5;
    case TWOSTOPBITS:
      return dcb.ByteSize != 5;
    default:
      return false;
  }
}

// IXON, IXOFF and INPCK are not cleared here, since WriteLineSettings sets them from the DCB.
// ICRNL must go, or a received 0x0D would arrive as 0x0A.
void MakeRaw(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXANY | IUCLC | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD | CLOCAL;
  // A blocking read waits for at least one byte, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

void SetFlag(tcflag_t& flags, tcflag_t bit, bool on) {
  flags = on ? (flags | bit) : (flags & ~bit);
}

bool SpeedTaken(speed_t wanted, speed_t reported) {
  // A UART may report the rate its divisor achieves (57600 for 56000 on a 16550 clock);
  // within 3 % the line still works.
  long difference = std::labs(static_cast<long>(wanted) - static_cast<long>(reported));
  // For 56000 wanted and 57600 reported, 1600 * 100 = 160000 is within 56000 * 3 = 168000; 58000
  // would give 200000 and fail.
  return difference * 100 <= static_cast<long>(wanted) * 3;
}

bool TookSettings(const termios2& want, const termios2& got, bool isPty) {
  if (!SpeedTaken(want.c_ospeed, got.c_ospeed)) return false;
  tcflag_t judged = CSTOPB | CRTSCTS;
  if (!isPty) judged |= CSIZE | kParityBits;
  if ((want.c_cflag & judged) != (got.c_cflag & judged)) return false;
  tcflag_t input = IXON | IXOFF | INPCK;
  if ((want.c_iflag & input) != (got.c_iflag & input)) return false;
  return want.c_cc[VSTART] == got.c_cc[VSTART] && want.c_cc[VSTOP] == got.c_cc[VSTOP];
}

}  // namespace

bool ReadLineSettings(int fd, DCB& dcb) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  int lines = 0;
  bool haveLines = GetModemLines(fd, lines);
  dcb.BaudRate = t.c_ospeed;
  dcb.ByteSize = ByteSizeOf(t.c_cflag);
  dcb.Parity = ParityOf(t.c_cflag);
  // CSTOPB is a single bit, so the data size decides whether it means 1.5 or 2 stop bits.
  dcb.StopBits = !(t.c_cflag & CSTOPB)          ? ONESTOPBIT
                 : ((t.c_cflag & CSIZE) == CS5) ? ONE5STOPBITS
                                                : TWOSTOPBITS;
  dcb.fBinary = 1;
  dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
  dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  // Under CRTSCTS the driver moves RTS itself, so its momentary level says nothing about the
  // setting. Lines that cannot be read count as RTS off, but as DTR on below.
  dcb.fRtsControl = (t.c_cflag & CRTSCTS)                ? RTS_CONTROL_HANDSHAKE
                    : (haveLines && (lines & TIOCM_RTS)) ? RTS_CONTROL_ENABLE
                                                         : RTS_CONTROL_DISABLE;
  dcb.fDtrControl = (!haveLines || (lines & TIOCM_DTR)) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fNull = 0;
  dcb.EofChar = 0;
  return true;
}

bool WriteLineSettings(int fd, const DCB& dcb, bool isPty) {
  // SizeBits turns an unknown size into CS8, so without this range check a ByteSize of 9 would
  // pass as 8.
  if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  tcflag_t parity = 0;
  if (!ParityBits(dcb.Parity, parity) || !StopBitsAllowed(dcb)) return false;

  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  MakeRaw(t);
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);  // input speed follows output
  t.c_cflag |= BOTHER;
  t.c_ispeed = t.c_ospeed = dcb.BaudRate;
  // CSIZE is a field of several bits and must be cleared first: CS7 or'ed onto CS6 would read as
  // CS8.
  t.c_cflag =
      (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | kParityBits)) | SizeBits(dcb.ByteSize) | parity;
  SetFlag(t.c_cflag, CSTOPB, dcb.StopBits != ONESTOPBIT);
  // CRTSCTS covers both directions, so either request turns on both.
  SetFlag(t.c_cflag, CRTSCTS, dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
  SetFlag(t.c_iflag, INPCK, dcb.fParity != 0);
  SetFlag(t.c_iflag, IXON, dcb.fOutX != 0);
  SetFlag(t.c_iflag, IXOFF, dcb.fInX != 0);
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  if (ioctl(fd, TCSETS2, &t) != 0) return false;

  termios2 back{};
  // On failure here the new settings stay on the device; nothing is rolled back.
  if (ioctl(fd, TCGETS2, &back) != 0 || !TookSettings(t, back, isPty)) return false;

  if (dcb.fRtsControl == RTS_CONTROL_ENABLE) return ModemLine(fd, TIOCMBIS, TIOCM_RTS);
  if (dcb.fRtsControl == RTS_CONTROL_DISABLE) return ModemLine(fd, TIOCMBIC, TIOCM_RTS);
  return true;
}

bool FlushLine(int fd, bool input, bool output) {
  if (!input && !output) return true;
  const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  return ioctl(fd, TCFLSH, which) == 0;
}

// Guards the memcpy calls below against overrunning the buffer.
static_assert(sizeof(termios2) <= sizeof(SavedLineState::bytes));

bool SaveLineState(int fd, SavedLineState& state) {
  termios2 t{};
  // A failed save also clears an earlier one's flag, so RestoreLineState then refuses.
  state.saved = ioctl(fd, TCGETS2, &t) == 0;
  if (state.saved) std::memcpy(state.bytes, &t, sizeof t);
  return state.saved;
}

bool RestoreLineState(int fd, const SavedLineState& state) {
  if (!state.saved) return false;
  termios2 t{};
  std::memcpy(&t, state.bytes, sizeof t);
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace vorn::platform
