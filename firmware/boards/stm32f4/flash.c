/* The flash controller by its registers: unlock with the two keys, one operation at a time
 * with 32-bit parallelism (a 2.7 to 3.6 V supply), the error flags read after each, and the
 * controller locked again when done. */
#include "flash.h"

#ifdef STM32_FLASH_MODEL
#define READ(reg) stm32_flash_model_read(reg)
#define WRITE(reg, value) stm32_flash_model_write(reg, value)
#define STORE(address, word) stm32_flash_model_store(address, word)
#else
#define FLASH_REGS 0x40023C00u
#define READ(reg) (*(volatile uint32_t*)(FLASH_REGS + (reg)))
#define WRITE(reg, value) (*(volatile uint32_t*)(FLASH_REGS + (reg)) = (value))
#define STORE(address, word) (*(volatile uint32_t*)(uintptr_t)(address) = (word))
#endif

#define KEY1 0x45670123u
#define KEY2 0xCDEF89ABu
#define SR_EOP (1u << 0)
#define SR_ERRORS (0xF0u | (1u << 1)) /* PGSERR PGPERR PGAERR WRPERR, OPERR */
#define SR_BSY (1u << 16)
#define CR_PG (1u << 0)
#define CR_SER (1u << 1)
#define CR_SNB_SHIFT 3
#define CR_PSIZE_X32 (2u << 8)
#define CR_STRT (1u << 16)
#define CR_LOCK (1u << 31)
#define ACR_DCEN (1u << 10)
#define ACR_DCRST (1u << 12)

static int sector_of(uint32_t address, uint32_t* size) {
  static const uint32_t kib[12] = {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128};
  uint32_t at = STM32_FLASH_BASE;
  for (int n = 0; n < 12; ++n) {
    if (address == at) {
      *size = kib[n] * 1024u;
      return n;
    }
    at += kib[n] * 1024u;
  }
  return -1;
}

uint32_t stm32_flash_sector_size(uint32_t address) {
  uint32_t size = 0;
  return sector_of(address, &size) >= 0 ? size : 0;
}

static void wait_idle(void) {
  while (READ(STM32_FLASH_SR) & SR_BSY) {
  }
}

/* Unlocked, idle, the flags of an earlier operation cleared. */
static void begin(void) {
  wait_idle();
  if (READ(STM32_FLASH_CR) & CR_LOCK) {
    WRITE(STM32_FLASH_KEYR, KEY1);
    WRITE(STM32_FLASH_KEYR, KEY2);
  }
  WRITE(STM32_FLASH_SR, SR_ERRORS | SR_EOP);
}

static int end(void) {
  wait_idle();
  int ok = !(READ(STM32_FLASH_SR) & SR_ERRORS);
  WRITE(STM32_FLASH_CR, CR_LOCK);
  return ok;
}

int stm32_flash_erase(uint32_t address) {
  uint32_t size = 0;
  int sector = sector_of(address, &size);
  if (sector < 0) return 0;
  begin();
  const uint32_t cr = CR_PSIZE_X32 | CR_SER | (uint32_t)sector << CR_SNB_SHIFT;
  WRITE(STM32_FLASH_CR, cr);
  WRITE(STM32_FLASH_CR, cr | CR_STRT);
  int ok = end();
  /* The data cache may still hold the sector's old words. */
  uint32_t acr = READ(STM32_FLASH_ACR);
  if (acr & ACR_DCEN) {
    WRITE(STM32_FLASH_ACR, acr & ~ACR_DCEN);
    WRITE(STM32_FLASH_ACR, (acr & ~ACR_DCEN) | ACR_DCRST);
    WRITE(STM32_FLASH_ACR, acr);
  }
  return ok;
}

int stm32_flash_program(uint32_t address, const uint32_t* words, uint32_t count) {
  if (address % 4u || address < STM32_FLASH_BASE || address > STM32_FLASH_END ||
      count > (STM32_FLASH_END - address) / 4u)
    return 0;
  begin();
  WRITE(STM32_FLASH_CR, CR_PSIZE_X32 | CR_PG);
  for (uint32_t i = 0; i < count; ++i) {
    STORE(address + 4u * i, words[i]);
    wait_idle();
    if (READ(STM32_FLASH_SR) & SR_ERRORS) break;
  }
  return end();
}
