/* What a port gives the common bootloader (boot_main.c), besides the layout macros in its
 * board.h: BOARD_HEADER_PAGE, BOARD_APP_BASE, BOARD_APP_SIZE, BOARD_BUFFER_BYTES. */
#ifndef VORN_BOARD_PORT_H
#define VORN_BOARD_PORT_H

#include <stddef.h>
#include <stdint.h>

void board_init(void); /* clock and UART */
/* The three I/O functions of vorn_loader_io (vorn_loader.h). */
void board_write(const uint8_t* data, size_t size);
size_t board_read(uint8_t* data, size_t max, uint32_t timeout_ms);
uint32_t board_ms(void);
/* The flash interface of vorn_flash (vorn_boot.h). */
uint32_t board_page_size(uint32_t address);
int board_erase(uint32_t address);
int board_program(uint32_t address, const uint32_t* words, uint32_t count);
/* Stops what board_init started, clears every interrupt, and starts the application. */
void board_start(uint32_t stack, uint32_t reset) __attribute__((noreturn));

/* The last step of board_start, with interrupts masked and cleared: the application's stack,
 * interrupts on as a reset leaves them, and a branch to its reset. The barriers let a vector
 * table just moved take effect first. */
static inline __attribute__((noreturn, always_inline)) void board_jump(uint32_t stack,
                                                                        uint32_t reset) {
  __asm__ volatile(
      "dsb\n"
      "isb\n"
      "msr msp, %0\n"
      "cpsie i\n"
      "bx %1\n" ::"r"(stack),
      "r"(reset)
      : "memory");
  __builtin_unreachable();
}

#endif
