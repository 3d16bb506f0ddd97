/* The nRF51 port's side of the common bootloader: its UART, timer and flash controller, and
 * the start of the application. */
#include "board.h"

#define NVIC_ICER (*(volatile uint32_t*)0xE000E180u)
#define NVIC_ICPR (*(volatile uint32_t*)0xE000E280u)
#define SCB_ICSR (*(volatile uint32_t*)0xE000ED04u)
#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define ICSR_PENDSTCLR (1u << 25)
#define ICSR_PENDSVCLR (1u << 27)

void board_init(void) {
  timer_start();
  uart_init();
}

void board_write(const uint8_t* data, size_t size) {
  uart_write(data, size);
}

size_t board_read(uint8_t* data, size_t max, uint32_t timeout_ms) {
  return uart_read(data, max, timeout_ms);
}

uint32_t board_ms(void) {
  return timer_ms();
}

uint32_t board_page_size(uint32_t address) {
  (void)address;
  return BOARD_PAGE_SIZE;
}

int board_erase(uint32_t address) {
  return nvmc_erase_page(address);
}

int board_program(uint32_t address, const uint32_t* words, uint32_t count) {
  return nvmc_program(address, words, count);
}

/* Everything the bootloader started is stopped and every interrupt cleared, then the
 * application's own stack and reset handler, with interrupts enabled as after a reset.
 * The vector table stays at 0 (the M0 has no VTOR): startup.c forwards. */
void board_start(uint32_t stack, uint32_t reset) {
  __asm__ volatile("cpsid i" ::: "memory");
  uart_stop();
  timer_stop();
  SYST_CSR = 0;
  NVIC_ICER = 0xFFFFFFFFu;
  NVIC_ICPR = 0xFFFFFFFFu;
  SCB_ICSR = ICSR_PENDSTCLR | ICSR_PENDSVCLR;
  board_jump(stack, reset);
}
