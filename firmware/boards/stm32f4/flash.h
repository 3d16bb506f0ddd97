/* The STM32F405/407's flash controller (RM0090, "Embedded Flash memory interface"), for the
 * bootloader's flash interface. Sectors: 4 of 16 KiB, 1 of 64 KiB, 7 of 128 KiB from
 * 0x08000000. Built with STM32_FLASH_MODEL, the registers and the flash words are reached
 * through the functions below, which the host's tests supply with a model of the
 * controller; else they are the chip's own. */
#ifndef VORN_STM32F4_FLASH_H
#define VORN_STM32F4_FLASH_H

#include <stdint.h>

#define STM32_FLASH_BASE 0x08000000u
#define STM32_FLASH_END 0x08100000u

/* Offsets of the registers from 0x40023C00. */
#define STM32_FLASH_ACR 0x00u
#define STM32_FLASH_KEYR 0x04u
#define STM32_FLASH_SR 0x0Cu
#define STM32_FLASH_CR 0x10u

#ifdef __cplusplus
extern "C" {
#endif

/* The size of the sector that begins at address; 0 when none begins there. */
uint32_t stm32_flash_sector_size(uint32_t address);
/* Erases the sector that begins at address; 1 when done without an error flag. */
int stm32_flash_erase(uint32_t address);
/* Programs count words, 32 bits at a time; 1 when done without an error flag. */
int stm32_flash_program(uint32_t address, const uint32_t* words, uint32_t count);

#ifdef STM32_FLASH_MODEL
uint32_t stm32_flash_model_read(uint32_t reg);
void stm32_flash_model_write(uint32_t reg, uint32_t value);
void stm32_flash_model_store(uint32_t address, uint32_t word);
#endif

#ifdef __cplusplus
}
#endif

#endif
