/* The application the bootloader keeps: it runs TIMER0's compare interrupt, which reaches
 * its handler through the bootloader's forwarding table, then says what it is (its size
 * and CRC-32 over its own bytes in flash) and ends the run with status 0, or 7 when no
 * interrupt came. With "stay=1" on the semihosting command line it stays instead, so that a
 * reset can show the bootloader starting it again. kBody makes it large enough for a
 * download of many blocks. */
#include "board.h"
#include "pattern.h"
#include "vorn_image.h"

extern const uint8_t __app_start[], __app_end[];
extern uint32_t __bss_start[], __bss_end[], __stack_top[];

__attribute__((used)) static const uint8_t kBody[40960] = {R4K(0) R4K(4096) R4K(8192) R4K(
    12288) R4K(16384) R4K(20480) R4K(24576) R4K(28672) R4K(32768) R4K(36864)};

#define TIMER0 0x40008000u
#define TIMER_REG(offset) (*(volatile uint32_t*)(TIMER0 + (offset)))
#define NVIC_ISER (*(volatile uint32_t*)0xE000E100u)
#define TIMER0_IRQ 8

static volatile uint32_t ticks;

void app_reset(void);
void timer0_handler(void);

void timer0_handler(void) {
  TIMER_REG(0x140) = 0; /* EVENTS_COMPARE[0] */
  ticks++;
}

static void app_fault(void) {
  semihost_write("vorn board app: fault\n");
  semihost_exit(8);
}

void app_reset(void) {
  for (uint32_t* p = __bss_start; p < __bss_end;) *p++ = 0;
  TIMER_REG(0x504) = 0;        /* MODE: timer */
  TIMER_REG(0x508) = 3;        /* BITMODE: 32 */
  TIMER_REG(0x510) = 4;        /* PRESCALER: 1 MHz */
  TIMER_REG(0x540) = 1000;     /* CC[0]: 1 ms */
  TIMER_REG(0x200) = 1u << 0;  /* SHORTS: COMPARE0_CLEAR */
  TIMER_REG(0x304) = 1u << 16; /* INTENSET: COMPARE0 */
  NVIC_ISER = 1u << TIMER0_IRQ;
  TIMER_REG(0x00C) = 1; /* CLEAR */
  TIMER_REG(0x000) = 1; /* START */
  for (uint32_t spin = 0; ticks < 3 && spin < 50000000u; ++spin) {
  }
  const uint32_t size = (uint32_t)(__app_end - __app_start);
  char line[100];
  char* p = text_put(line, "vorn board app: ");
  p = text_image(p, __app_start, size);
  p = text_put(p, ticks >= 3 ? ", interrupts forwarded\n" : ", no interrupt came\n");
  *p = 0;
  semihost_write(line);
  if (semihost_option("stay", 0, 1)) {
    for (;;) __asm__ volatile("wfi");
  }
  semihost_exit(ticks >= 3 ? 0 : 7);
}

#define X app_fault
__attribute__((section(".vectors"), used)) static void (*const vectors[48])(void) = {
    (void (*)(void))__stack_top,
    app_reset,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    timer0_handler,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    X};
