/* The emulated LM3S6965 evaluation board: its UART0 (a PL011), its SysTick, semihosting. */
#ifndef VORN_BOARD_H
#define VORN_BOARD_H

#include <stddef.h>
#include <stdint.h>

/* Where the loader puts images: the RAM above the loader's own 8 KiB. */
#define BOARD_IMAGE_BASE 0x20002000u
#define BOARD_IMAGE_SIZE (56u * 1024u)

void systick_start(void); /* a 1 ms tick from the 12 MHz system clock */
uint32_t systick_ms(void);

void pl011_init(void); /* UART0, 8N1, FIFOs on */
void pl011_write(const uint8_t* data, size_t size);
size_t pl011_read(uint8_t* data, size_t max, uint32_t timeout_ms);

#include "semihost.h"

#endif
