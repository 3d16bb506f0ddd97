/* An STM32F405/407 (Cortex-M4, 1 MiB flash, HSI 16 MHz after reset): USART1 on PA9/PA10,
 * SysTick, the flash controller (flash.h); addresses from the reference manual RM0090.
 *
 * Flash, by sector:
 *   0x08000000  sector 0, 16 KiB: the bootloader (boot.ld)
 *   0x08004000  sector 1, 16 KiB: the resident application's image header
 *   0x08008000  sectors 2 to 11: the application, 992 KiB
 * RAM: 128 KiB at 0x20000000, the bootloader's while it runs, the application's after. */
#ifndef VORN_BOARD_H
#define VORN_BOARD_H

#include <stddef.h>
#include <stdint.h>

#include "flash.h"
#include "semihost.h"

#define BOARD_HEADER_PAGE 0x08004000u
#define BOARD_APP_BASE 0x08008000u
#define BOARD_APP_SIZE (STM32_FLASH_END - BOARD_APP_BASE)
#define BOARD_BUFFER_BYTES 4096u

#include "board_port.h"

#endif
