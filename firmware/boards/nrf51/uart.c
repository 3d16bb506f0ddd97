/* UART0 by polling: the bootloader always knows what it waits for, so no interrupt. */
#include "board.h"

#define UART0 0x40002000u
#define REG(offset) (*(volatile uint32_t*)(UART0 + (offset)))
#define TASKS_STARTRX REG(0x000)
#define TASKS_STOPRX REG(0x004)
#define TASKS_STARTTX REG(0x008)
#define TASKS_STOPTX REG(0x00C)
#define EVENTS_RXDRDY REG(0x108)
#define EVENTS_TXDRDY REG(0x11C)
#define ENABLE REG(0x500)
#define PSELTXD REG(0x50C)
#define PSELRXD REG(0x514)
#define RXD REG(0x518)
#define TXD REG(0x51C)
#define BAUDRATE REG(0x524)

void uart_init(void) {
  PSELTXD = 24; /* the pins of the board's USB bridge */
  PSELRXD = 25;
  BAUDRATE = 0x01D7E000u; /* 115200 */
  ENABLE = 4;
  TASKS_STARTTX = 1;
  TASKS_STARTRX = 1;
}

void uart_stop(void) {
  TASKS_STOPRX = 1;
  TASKS_STOPTX = 1;
  ENABLE = 0;
  EVENTS_RXDRDY = 0;
  EVENTS_TXDRDY = 0;
}

void uart_write(const uint8_t* data, size_t size) {
  while (size--) {
    EVENTS_TXDRDY = 0;
    TXD = *data++;
    while (!EVENTS_TXDRDY) {
    }
  }
}

size_t uart_read(uint8_t* data, size_t max, uint32_t timeout_ms) {
  uint32_t start = timer_ms();
  while (!EVENTS_RXDRDY) {
    if ((uint32_t)(timer_ms() - start) >= timeout_ms) return 0;
  }
  size_t n = 0;
  /* The event first, then the byte: reading RXD raises the event again when more wait. */
  while (n < max && EVENTS_RXDRDY) {
    EVENTS_RXDRDY = 0;
    data[n++] = (uint8_t)RXD;
  }
  return n;
}
