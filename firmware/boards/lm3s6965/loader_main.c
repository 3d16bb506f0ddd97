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

/* "vorn board loader: B bytes in T ms, R requests, K retries, block N": from the probe's
 * answer to the end request, as the board's clock saw it. */
static void report(const vorn_loader* l) {
  char line[120];
  char* p = text_put(line, "vorn board loader: ");
  p = text_decimal(p, l->header.size);
  p = text_put(p, " bytes in ");
  p = text_decimal(p, l->ended_ms - l->answered_ms);
  p = text_put(p, " ms, ");
  p = text_decimal(p, l->requests);
  p = text_put(p, " requests, ");
  p = text_decimal(p, l->retries);
  p = text_put(p, " retries, block ");
  p = text_decimal(p, l->cfg.block);
  p = text_put(p, "\n");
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
      .block = (uint16_t)semihost_option("block", 1024, 65535),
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
