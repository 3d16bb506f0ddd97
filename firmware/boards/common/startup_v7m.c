/* The vector table of an ARMv7-M board (LM3S6965, STM32F4): reset to reset.c, SysTick to the
 * board's systick_handler. A bootloader's application brings its own table, which board.c
 * makes the core's through VTOR before it starts it, so nothing is forwarded. */
#include <stdint.h>

extern uint32_t __stack_top[];
void reset_handler(void); /* reset.c */
void systick_handler(void);

static void fault_handler(void) {
  for (;;) {
  }
}

__attribute__((section(".vectors"), used)) static void (*const vectors[16])(void) = {
    (void (*)(void))__stack_top,
    reset_handler,
    fault_handler, /* NMI */
    fault_handler, /* HardFault */
    fault_handler, /* MemManage */
    fault_handler, /* BusFault */
    fault_handler, /* UsageFault */
    0,
    0,
    0,
    0,
    fault_handler, /* SVCall */
    fault_handler, /* DebugMon */
    0,
    fault_handler, /* PendSV */
    systick_handler,
};
