/* The flash controller: CONFIG enables writes (WEN) or erases (EEN); each operation is done
 * when READY reads 1. Flash takes whole words only. */
#include "board.h"

#define NVMC 0x4001E000u
#define REG(offset) (*(volatile uint32_t*)(NVMC + (offset)))
#define READY REG(0x400)
#define CONFIG REG(0x504)
#define ERASEPAGE REG(0x508)

enum { CONFIG_REN = 0, CONFIG_WEN = 1, CONFIG_EEN = 2 };

static void wait_ready(void) {
  while (!(READY & 1u)) {
  }
}

int nvmc_erase_page(uint32_t address) {
  if (address % BOARD_PAGE_SIZE || address < BOARD_HEADER_PAGE || address >= BOARD_FLASH_END)
    return 0; /* never the bootloader's own pages */
  wait_ready();
  CONFIG = CONFIG_EEN;
  wait_ready();
  ERASEPAGE = address;
  wait_ready();
  CONFIG = CONFIG_REN;
  wait_ready();
  return 1;
}

int nvmc_program(uint32_t address, const uint32_t* words, uint32_t count) {
  if (address % 4u || address < BOARD_HEADER_PAGE || address > BOARD_FLASH_END ||
      count > (BOARD_FLASH_END - address) / 4u)
    return 0;
  wait_ready();
  CONFIG = CONFIG_WEN;
  wait_ready();
  volatile uint32_t* flash = (volatile uint32_t*)(uintptr_t)address;
  for (uint32_t i = 0; i < count; ++i) {
    flash[i] = words[i];
    wait_ready();
  }
  CONFIG = CONFIG_REN;
  wait_ready();
  return 1;
}
