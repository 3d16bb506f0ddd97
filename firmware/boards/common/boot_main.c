/* A board's bootloader, the same for every port: rounds of probing for vorn (vorn_boot.h)
 * until an application is loaded, or until a round finds no host and a valid application is
 * in flash; then that application starts. Each outcome is said in one line over
 * semihosting. The block size and the wait come from the semihosting command line
 * ("block=N wait=MS retries=N"; 1024, 1000 ms and 20 without). The port supplies the board_
 * functions and the layout in its board.h. */
#include "board.h"
#include "vorn_boot.h"

static uint32_t buffer[BOARD_BUFFER_BYTES / 4u]; /* one piece of the write pass */

static void io_write(void* user, const uint8_t* data, size_t size) {
  (void)user;
  board_write(data, size);
}

static size_t io_read(void* user, uint8_t* data, size_t max, uint32_t timeout_ms) {
  (void)user;
  return board_read(data, max, timeout_ms);
}

static uint32_t io_millis(void* user) {
  (void)user;
  return board_ms();
}

static uint32_t flash_page_size(void* user, uint32_t address) {
  (void)user;
  return board_page_size(address);
}

static int flash_erase(void* user, uint32_t address) {
  (void)user;
  return board_erase(address);
}

static int flash_program(void* user, uint32_t address, const uint32_t* words, uint32_t count) {
  (void)user;
  return board_program(address, words, count);
}

static const uint8_t* flash_map(void* user, uint32_t address) {
  (void)user;
  return (const uint8_t*)(uintptr_t)address;
}

static void wait_ms(uint32_t ms) {
  uint32_t start = board_ms();
  while ((uint32_t)(board_ms() - start) < ms) {
  }
}

static void say(const char* text) {
  char line[120];
  *text_put(text_put(line, "vorn boot: "), text) = 0;
  semihost_write(line);
}

/* "vorn boot: loaded B bytes in T ms, R requests, K retries, P passes, block N" */
static void say_loaded(const vorn_boot* b) {
  char line[140];
  char* p = text_put(line, "vorn boot: loaded ");
  p = text_decimal(p, b->line.header.size);
  p = text_put(p, " bytes in ");
  p = text_decimal(p, b->line.ended_ms - b->line.answered_ms);
  p = text_put(p, " ms, ");
  p = text_decimal(p, b->line.requests);
  p = text_put(p, " requests, ");
  p = text_decimal(p, b->line.retries);
  p = text_put(p, " retries, ");
  p = text_decimal(p, b->passes);
  p = text_put(p, " passes, block ");
  p = text_decimal(p, b->line.cfg.block);
  p = text_put(p, "\n");
  *p = 0;
  semihost_write(line);
}

static const char* refusal(vorn_boot_status status) {
  switch (status) {
    case VORN_BOOT_BAD_HEADER:
      return "refused the image: not an image\n";
    case VORN_BOOT_NO_ROOM:
      return "refused the image: not where applications go, or too large\n";
    case VORN_BOOT_BAD_CRC:
      return "refused the image: wrong CRC\n";
    case VORN_BOOT_BAD_VECTORS:
      return "refused the image: no vector table\n";
    case VORN_BOOT_OK:
      break;
  }
  return "refused the image\n";
}

int main(void) {
  board_init();
  const vorn_loader_io io = {0, io_write, io_read, io_millis};
  const vorn_flash flash = {0, flash_page_size, flash_erase, flash_program, flash_map};
  vorn_boot_config cfg = {
      .line = {.block = (uint16_t)semihost_option("block", 1024, 65535),
               .probe_ms = 200,
               .reply_ms = 1000,
               .quiet_ms = 50,
               .retries = semihost_option("retries", 20, 1000),
               .end_gap_ms = 100},
      .wait_ms = semihost_option("wait", 1000, 600000),
      .header_address = BOARD_HEADER_PAGE,
      .app_base = BOARD_APP_BASE,
      .app_size = BOARD_APP_SIZE,
      .buffer = buffer,
      .buffer_size = sizeof buffer,
      .passes = 4,
  };
  vorn_boot boot;
  vorn_boot_init(&boot, &io, &flash, &cfg);
  int said_empty = 0;
  for (;;) {
    vorn_boot_result result = vorn_boot_round(&boot);
    if (result == VORN_BOOT_LOADED) {
      say_loaded(&boot);
      wait_ms(300); /* vorn reads the end and the byte after it before the line changes */
      break;
    }
    if (result == VORN_BOOT_NO_HOST) {
      if (vorn_boot_resident(&boot)) {
        say("no host: starting the resident application\n");
        break;
      }
      if (!said_empty) say("no host and no application: probing on\n");
      said_empty = 1;
      continue;
    }
    said_empty = 0;
    if (result == VORN_BOOT_REFUSED) say(refusal(boot.status));
    if (result == VORN_BOOT_LINE_LOST) say("the line was lost\n");
    if (result == VORN_BOOT_FLASH_FAILED) say("flash failed\n");
  }
  uint32_t stack, reset;
  vorn_boot_entry(&boot, &stack, &reset);
  board_start(stack, reset);
}
