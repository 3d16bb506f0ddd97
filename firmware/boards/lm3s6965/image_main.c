/* The image the board loads: says what it is, its size and CRC-32 worked out over its own
 * bytes in RAM, and ends the run with status 0. The bytes of kBody make it large enough for
 * a download of many blocks; they follow a pattern so that a misplaced block shows. */
#include "board.h"
#include "vorn_image.h"

extern const uint8_t __image_start[], __image_end[];

#define E(i) (uint8_t)(((uint32_t)(i)*2654435761u) >> 24),
#define R4(i) E(i) E((i) + 1) E((i) + 2) E((i) + 3)
#define R16(i) R4(i) R4((i) + 4) R4((i) + 8) R4((i) + 12)
#define R256(i)                                                                                 \
  R16(i)                                                                                        \
  R16((i) + 16) R16((i) + 32) R16((i) + 48) R16((i) + 64) R16((i) + 80) R16((i) + 96)           \
      R16((i) + 112) R16((i) + 128) R16((i) + 144) R16((i) + 160) R16((i) + 176) R16((i) + 192) \
          R16((i) + 208) R16((i) + 224) R16((i) + 240)
#define R4K(i)                                                                             \
  R256(i)                                                                                  \
  R256((i) + 256) R256((i) + 512) R256((i) + 768) R256((i) + 1024) R256((i) + 1280)        \
      R256((i) + 1536) R256((i) + 1792) R256((i) + 2048) R256((i) + 2304) R256((i) + 2560) \
          R256((i) + 2816) R256((i) + 3072) R256((i) + 3328) R256((i) + 3584) R256((i) + 3840)

__attribute__((used)) static const uint8_t kBody[40960] = {R4K(0) R4K(4096) R4K(8192) R4K(
    12288) R4K(16384) R4K(20480) R4K(24576) R4K(28672) R4K(32768) R4K(36864)};

static char* put_text(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

static char* put_decimal(char* out, uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = (char)('0' + n % 10);
    n /= 10;
  } while (n);
  while (count) *out++ = digits[--count];
  return out;
}

static char* put_hex(char* out, uint32_t n) {
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789abcdef"[(n >> shift) & 15];
  return out;
}

__attribute__((section(".entry"), used, noreturn)) void image_entry(void) {
  const uint32_t size = (uint32_t)(__image_end - __image_start);
  char line[80];
  char* p = put_text(line, "vorn board image: ");
  p = put_decimal(p, size);
  p = put_text(p, " bytes, crc32 ");
  p = put_hex(p, vorn_crc32(0, __image_start, size));
  p = put_text(p, "\n");
  *p = 0;
  semihost_write(line);
  semihost_exit(0);
}
