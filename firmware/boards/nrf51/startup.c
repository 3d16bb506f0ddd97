/* The bootloader's vector table. The M0 of the nRF51 has no VTOR: the table at
 * address 0 is the one the core uses, also once the application runs. The bootloader itself
 * takes no interrupt, so every entry but the stack and reset forwards to the same entry of
 * the application's table at BOARD_APP_BASE. */
#include "board.h"

extern uint32_t __stack_top[];
void reset_handler(void); /* reset.c */
void forward_handler(void);

/* The exception's number (IPSR) picks the application's handler; r0 and r1 were stacked
 * on entry, and lr still holds the return code the handler needs. 0x20 << 8 is
 * BOARD_APP_BASE, built without a literal pool. */
_Static_assert(BOARD_APP_BASE == 0x20u << 8, "forward_handler builds the address itself");
__attribute__((naked)) void forward_handler(void) {
  __asm__ volatile(
      "mrs r0, ipsr\n"
      "lsls r0, r0, #2\n"
      "movs r1, #0x20\n"
      "lsls r1, r1, #8\n"
      "ldr r0, [r1, r0]\n"
      "bx r0\n");
}

#define F forward_handler
/* 16 core exceptions and the nRF51's 32 interrupts. */
__attribute__((section(".vectors"), used)) static void (*const vectors[48])(void) = {
    (void (*)(void))__stack_top,
    reset_handler,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F,
    F};
