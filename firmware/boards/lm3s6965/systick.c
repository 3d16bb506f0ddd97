#include "board.h"

#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)

static volatile uint32_t ticks;

void systick_handler(void) {
  ticks++;
}

void systick_start(void) {
  SYST_RVR = 12000u - 1u; /* the board runs from its 12 MHz crystal after reset */
  SYST_CVR = 0;
  SYST_CSR = 7u; /* processor clock, interrupt, on */
}

uint32_t systick_ms(void) {
  return ticks;
}
