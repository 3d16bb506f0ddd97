/* The board's boot code: fetch an image from vorn over UART0, check it, run it. A refused
 * image ends the run with exit status 10 + the loader's status (11 to 15, see
 * vorn_loader.h), so that whoever started the board can tell why. The block size comes from
 * the semihosting command line, "block=N", 1024 without one. */
#include "board.h"
#include "vorn_loader.h"

static void uart_write(void* user, const uint8_t* data, size_t size) {
  (void)user;
  pl011_write(data, size);
}

static size_t uart_read(void* user, uint8_t* data, size_t max, uint32_t timeout_ms) {
  (void)user;
  return pl011_read(data, max, timeout_ms);
}

static uint32_t clock_ms(void* user) {
  (void)user;
  return systick_ms();
}

static uint16_t block_from_cmdline(void) {
  char text[64];
  if (!semihost_cmdline(text, sizeof text)) return 1024;
  for (const char* p = text; *p; ++p) {
    if (p[0] != 'b' || p[1] != 'l' || p[2] != 'o' || p[3] != 'c' || p[4] != 'k' || p[5] != '=')
      continue;
    uint32_t n = 0;
    for (p += 6; *p >= '0' && *p <= '9' && n <= 65535u; ++p) n = n * 10 + (uint32_t)(*p - '0');
    return n >= 1 && n <= 65535u ? (uint16_t)n : 1024;
  }
  return 1024;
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

static char* put_text(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

/* "vorn board loader: B bytes in T ms, R requests, K retries, block N": from the probe's
 * answer to the end request, as the board's clock saw it. */
static void report(const vorn_loader* l) {
  char line[120];
  char* p = put_text(line, "vorn board loader: ");
  p = put_decimal(p, l->header.size);
  p = put_text(p, " bytes in ");
  p = put_decimal(p, l->ended_ms - l->answered_ms);
  p = put_text(p, " ms, ");
  p = put_decimal(p, l->requests);
  p = put_text(p, " requests, ");
  p = put_decimal(p, l->retries);
  p = put_text(p, " retries, block ");
  p = put_decimal(p, l->cfg.block);
  p = put_text(p, "\n");
  *p = 0;
  semihost_write(line);
}

static void wait_ms(uint32_t ms) {
  uint32_t start = systick_ms();
  while ((uint32_t)(systick_ms() - start) < ms) {
  }
}

int main(void) {
  systick_start();
  pl011_init();
  const vorn_loader_io io = {0, uart_write, uart_read, clock_ms};
  const vorn_loader_config cfg = {
      .block = block_from_cmdline(),
      .probe_ms = 200,
      .probe_tries = 0,
      .reply_ms = 1000,
      .quiet_ms = 50,
      .retries = 20,
      .end_gap_ms = 100,
      .base = BOARD_IMAGE_BASE,
      .mem = (uint8_t*)BOARD_IMAGE_BASE,
      .mem_size = BOARD_IMAGE_SIZE,
  };
  vorn_loader loader;
  vorn_loader_init(&loader, &io, &cfg);
  vorn_loader_status status = vorn_loader_run(&loader);
  if (status == VORN_LOADER_OK) report(&loader);
  /* A pty that is closed drops what its reader has not taken yet: give vorn time to read
   * the end and the byte after it before QEMU ends. */
  wait_ms(300);
  if (status != VORN_LOADER_OK) semihost_exit(10 + (int)status);
  ((void (*)(void))loader.header.entry)();
  semihost_exit(16); /* the image came back */
}
