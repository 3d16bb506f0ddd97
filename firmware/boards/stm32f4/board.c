/* The STM32F4 port's side of the common bootloader: USART1 at 115200 from the 16 MHz HSI,
 * SysTick for milliseconds, the flash driver, and the start of the application. */
#include "board.h"

#define REG32(address) (*(volatile uint32_t*)(address))
#define RCC_AHB1ENR REG32(0x40023830u)
#define RCC_APB2ENR REG32(0x40023844u)
#define GPIOA_MODER REG32(0x40020000u)
#define GPIOA_AFRH REG32(0x40020024u)
#define USART1_SR REG32(0x40011000u)
#define USART1_DR REG32(0x40011004u)
#define USART1_BRR REG32(0x40011008u)
#define USART1_CR1 REG32(0x4001100Cu)
#define SYST_CSR REG32(0xE000E010u)
#define SYST_RVR REG32(0xE000E014u)
#define SYST_CVR REG32(0xE000E018u)
#define SCB_ICSR REG32(0xE000ED04u)
#define SCB_VTOR REG32(0xE000ED08u)
#define NVIC_ICER(n) REG32(0xE000E180u + 4u * (n))
#define NVIC_ICPR(n) REG32(0xE000E280u + 4u * (n))

#define SR_RXNE (1u << 5)
#define SR_TXE (1u << 7)
#define CR1_RE (1u << 2)
#define CR1_TE (1u << 3)
#define CR1_UE (1u << 13)

static volatile uint32_t ticks;

void systick_handler(void);
void systick_handler(void) {
  ticks++;
}

void board_init(void) {
  RCC_AHB1ENR |= 1u << 0;                                     /* GPIOA */
  RCC_APB2ENR |= 1u << 4;                                     /* USART1 */
  GPIOA_MODER = (GPIOA_MODER & ~(0xFu << 18)) | (0xAu << 18); /* PA9, PA10: alternate */
  GPIOA_AFRH = (GPIOA_AFRH & ~(0xFFu << 4)) | (0x77u << 4);   /* AF7: USART1 */
  USART1_BRR = 139;                                           /* 16 MHz / 115200 = 138.9 */
  USART1_CR1 = CR1_UE | CR1_TE | CR1_RE;
  SYST_RVR = 16000u - 1u;
  SYST_CVR = 0;
  SYST_CSR = 7u; /* processor clock, interrupt, on */
}

void board_write(const uint8_t* data, size_t size) {
  while (size--) {
    while (!(USART1_SR & SR_TXE)) {
    }
    USART1_DR = *data++;
  }
}

size_t board_read(uint8_t* data, size_t max, uint32_t timeout_ms) {
  uint32_t start = ticks;
  while (!(USART1_SR & SR_RXNE)) {
    if ((uint32_t)(ticks - start) >= timeout_ms) return 0;
  }
  size_t n = 0;
  while (n < max && (USART1_SR & SR_RXNE)) data[n++] = (uint8_t)USART1_DR;
  return n;
}

uint32_t board_ms(void) {
  return ticks;
}

uint32_t board_page_size(uint32_t address) {
  return stm32_flash_sector_size(address);
}

int board_erase(uint32_t address) {
  /* Never sector 0, the bootloader's own. */
  return address >= BOARD_HEADER_PAGE && stm32_flash_erase(address);
}

int board_program(uint32_t address, const uint32_t* words, uint32_t count) {
  return address >= BOARD_HEADER_PAGE && stm32_flash_program(address, words, count);
}

/* SysTick and USART1 stopped, every interrupt disabled and cleared; the M4 has VTOR, so the
 * application's table is made the core's before its stack and reset handler are taken. */
void board_start(uint32_t stack, uint32_t reset) {
  __asm__ volatile("cpsid i" ::: "memory");
  SYST_CSR = 0;
  USART1_CR1 = 0;
  RCC_APB2ENR &= ~(1u << 4);
  for (uint32_t n = 0; n < 8; ++n) {
    NVIC_ICER(n) = 0xFFFFFFFFu;
    NVIC_ICPR(n) = 0xFFFFFFFFu;
  }
  SCB_ICSR = (1u << 25) | (1u << 27); /* PENDSTCLR, PENDSVCLR */
  SCB_VTOR = BOARD_APP_BASE;
  board_jump(stack, reset);
}
