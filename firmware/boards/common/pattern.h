/* Constant bytes that follow a pattern, to make an image large enough for a download of many
 * blocks: a misplaced block shows in the image's CRC. R4K(i) is 4096 bytes from index i. And
 * the words with which an image names itself once it runs. */
#ifndef VORN_PATTERN_H
#define VORN_PATTERN_H

#include <stdint.h>

#include "semihost.h"
#include "vorn_image.h"

/* "N bytes, crc32 X" of the image's bytes, as the tests read it off its line. */
static inline char* text_image(char* out, const uint8_t* bytes, uint32_t size) {
  out = text_decimal(out, size);
  out = text_put(out, " bytes, crc32 ");
  return text_hex(out, vorn_crc32(0, bytes, size));
}

#define E(i) (uint8_t)(((uint32_t)(i)*2654435761u) >> 24),
#define R4(i) E(i) E((i) + 1) E((i) + 2) E((i) + 3)
#define R16(i) R4(i) R4((i) + 4) R4((i) + 8) R4((i) + 12)
#define R256(i)                                                                                 \
  R16(i)                                                                                        \
  R16((i) + 16)                                                                                 \
  R16((i) + 32) R16((i) + 48) R16((i) + 64) R16((i) + 80) R16((i) + 96) R16((i) + 112)          \
      R16((i) + 128) R16((i) + 144) R16((i) + 160) R16((i) + 176) R16((i) + 192) R16((i) + 208) \
          R16((i) + 224) R16((i) + 240)
#define R4K(i)                                                                             \
  R256(i)                                                                                  \
  R256((i) + 256)                                                                          \
  R256((i) + 512) R256((i) + 768) R256((i) + 1024) R256((i) + 1280) R256((i) + 1536)       \
      R256((i) + 1792) R256((i) + 2048) R256((i) + 2304) R256((i) + 2560) R256((i) + 2816) \
          R256((i) + 3072) R256((i) + 3328) R256((i) + 3584) R256((i) + 3840)

#endif
