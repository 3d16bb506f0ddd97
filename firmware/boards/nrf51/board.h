/* The nRF51822 of QEMU's microbit machine (a Cortex-M0): UART0, TIMER0 and the flash
 * controller (NVMC), register addresses from the nRF51 series reference manual.
 *
 * Flash, 1 KiB pages:
 *   0x00000000  the bootloader, 7 KiB (boot.ld)
 *   0x00001C00  one page: the resident application's image header
 *   0x00002000  the application, to the end of the 256 KiB (app.ld)
 * RAM, 16 KiB at 0x20000000: the bootloader's while it runs, the application's after. */
#ifndef VORN_BOARD_H
#define VORN_BOARD_H

#include <stddef.h>
#include <stdint.h>

#include "semihost.h"

#define BOARD_PAGE_SIZE 1024u
#define BOARD_HEADER_PAGE 0x00001C00u
#define BOARD_APP_BASE 0x00002000u
#define BOARD_FLASH_END 0x00040000u
#define BOARD_RAM_END 0x20004000u
#define BOARD_APP_SIZE (BOARD_FLASH_END - BOARD_APP_BASE)
#define BOARD_BUFFER_BYTES 4096u /* 4 pages a piece: blocks up to 4096 bytes go whole */

void timer_start(void); /* TIMER0 as a free-running microsecond count */
void timer_stop(void);
uint32_t timer_ms(void);

void uart_init(void); /* UART0, 115200 8N1, polled */
void uart_stop(void);
void uart_write(const uint8_t* data, size_t size);
size_t uart_read(uint8_t* data, size_t max, uint32_t timeout_ms);

int nvmc_erase_page(uint32_t address);
int nvmc_program(uint32_t address, const uint32_t* words, uint32_t count);

#include "board_port.h"

#endif
