/* The image the board loads: says what it is, its size and CRC-32 worked out over its own
 * bytes in RAM, and ends the run with status 0. The bytes of kBody make it large enough for
 * a download of many blocks; they follow a pattern so that a misplaced block shows. */
#include "board.h"
#include "pattern.h"
#include "vorn_image.h"

extern const uint8_t __image_start[], __image_end[];

__attribute__((used)) static const uint8_t kBody[40960] = {R4K(0) R4K(4096) R4K(8192) R4K(
    12288) R4K(16384) R4K(20480) R4K(24576) R4K(28672) R4K(32768) R4K(36864)};

__attribute__((section(".entry"), used, noreturn)) void image_entry(void) {
  const uint32_t size = (uint32_t)(__image_end - __image_start);
  char line[80];
  char* p = text_put(line, "vorn board image: ");
  p = text_image(p, __image_start, size);
  p = text_put(p, "\n");
  *p = 0;
  semihost_write(line);
  semihost_exit(0);
}
