/* UART0 by polling: the loader always knows what it waits for, so no interrupt is needed. */
#include "board.h"

#define UART0 0x4000C000u
#define REG(offset) (*(volatile uint32_t*)(UART0 + (offset)))
#define DR REG(0x000)
#define FR REG(0x018)
#define IBRD REG(0x024)
#define FBRD REG(0x028)
#define LCRH REG(0x02C)
#define CR REG(0x030)

#define FR_RXFE (1u << 4)
#define FR_TXFF (1u << 5)
#define LCRH_FEN (1u << 4)
#define LCRH_WLEN8 (3u << 5)
#define CR_UARTEN (1u << 0)
#define CR_TXE (1u << 8)
#define CR_RXE (1u << 9)

void pl011_init(void) {
  CR = 0;
  IBRD = 6; /* 115200 baud from 12 MHz: 12e6 / (16 * 115200) = 6.51 */
  FBRD = 33;
  LCRH = LCRH_WLEN8 | LCRH_FEN;
  CR = CR_UARTEN | CR_TXE | CR_RXE;
}

void pl011_write(const uint8_t* data, size_t size) {
  while (size--) {
    while (FR & FR_TXFF) {
    }
    DR = *data++;
  }
}

size_t pl011_read(uint8_t* data, size_t max, uint32_t timeout_ms) {
  uint32_t start = systick_ms();
  while (FR & FR_RXFE) {
    if ((uint32_t)(systick_ms() - start) >= timeout_ms) return 0;
  }
  size_t n = 0;
  while (n < max && !(FR & FR_RXFE)) data[n++] = (uint8_t)DR;
  return n;
}
