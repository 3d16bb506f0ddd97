/* TIMER0 counts microseconds (16 MHz / 2^4) in 32 bits; timer_ms carries the remainder of
 * each reading over, so that milliseconds stay even when the microseconds wrap. */
#include "board.h"

#define TIMER0 0x40008000u
#define REG(offset) (*(volatile uint32_t*)(TIMER0 + (offset)))
#define TASKS_START REG(0x000)
#define TASKS_STOP REG(0x004)
#define TASKS_CLEAR REG(0x00C)
#define TASKS_CAPTURE0 REG(0x040)
#define MODE REG(0x504)
#define BITMODE REG(0x508)
#define PRESCALER REG(0x510)
#define CC0 REG(0x540)

static uint32_t last_us, ms;

void timer_start(void) {
  TASKS_STOP = 1;
  MODE = 0;    /* timer */
  BITMODE = 3; /* 32 bits */
  PRESCALER = 4;
  TASKS_CLEAR = 1;
  TASKS_START = 1;
  last_us = 0;
  ms = 0;
}

void timer_stop(void) {
  TASKS_STOP = 1;
  TASKS_CLEAR = 1;
}

uint32_t timer_ms(void) {
  TASKS_CAPTURE0 = 1;
  uint32_t passed = (CC0 - last_us) / 1000u;
  last_us += passed * 1000u;
  ms += passed;
  return ms;
}
