/* ARM semihosting: the debugger (here QEMU) takes over at BKPT 0xAB with the operation in
 * r0 and its argument in r1. */
#include "board.h"

enum { SYS_WRITE0 = 0x04, SYS_GET_CMDLINE = 0x15, SYS_EXIT_EXTENDED = 0x20 };
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u

static uint32_t semihost_call(uint32_t op, const void* arg) {
  register uint32_t r0 __asm__("r0") = op;
  register const void* r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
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
