/* ARM semihosting: the debugger (here QEMU) takes over at BKPT 0xAB with the operation in
 * r0 and its argument in r1. */
#include "semihost.h"

enum { SYS_WRITE0 = 0x04, SYS_GET_CMDLINE = 0x15, SYS_EXIT_EXTENDED = 0x20 };
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u

static uint32_t semihost_call(uint32_t op, const void* arg) {
#ifdef BOARD_NO_SEMIHOSTING
  (void)op;
  (void)arg;
  return 1;
#else
  register uint32_t r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
#endif
}

void semihost_write(const char* text) {
  semihost_call(SYS_WRITE0, text);
}

int semihost_cmdline(char* text, size_t size) {
  uint32_t block[2] = {(uint32_t)(uintptr_t)text, (uint32_t)size};
  return semihost_call(SYS_GET_CMDLINE, block) == 0;
}

void semihost_exit(int status) {
  /* The extended call carries the status; the plain SYS_EXIT of 32-bit ARM can only say
   * success or failure. */
  uint32_t block[2] = {ADP_STOPPED_APPLICATION_EXIT, (uint32_t)status};
  semihost_call(SYS_EXIT_EXTENDED, block);
  for (;;) {
  }
}

uint32_t semihost_option(const char* name, uint32_t fallback, uint32_t max) {
  char text[96];
  if (!semihost_cmdline(text, sizeof text)) return fallback;
  for (const char* p = text; *p; ++p) {
    const char* q = name;
    const char* at = p;
    while (*q && *at == *q) ++at, ++q;
    if (*q || *at != '=' || (p != text && p[-1] != ' ')) continue;
    uint32_t n = 0;
    for (++at; *at >= '0' && *at <= '9' && n <= max; ++at) n = n * 10 + (uint32_t)(*at - '0');
    return n >= 1 && n <= max ? n : fallback;
  }
  return fallback;
}

char* text_put(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

char* text_decimal(char* out, uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = (char)('0' + n % 10);
    n /= 10;
  } while (n);
  while (count) *out++ = digits[--count];
  return out;
}

char* text_hex(char* out, uint32_t n) {
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789abcdef"[(n >> shift) & 15];
  return out;
}
