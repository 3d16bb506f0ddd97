/* Reset, for every board: .data copied from flash, .bss cleared, then main. The linker
 * script of each program names the sections; the board's vector table points here. */
#include <stdint.h>

extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
int main(void);
void reset_handler(void);

void reset_handler(void) {
  const uint32_t* from = __data_load;
  for (uint32_t* to = __data_start; to < __data_end;) *to++ = *from++;
  for (uint32_t* to = __bss_start; to < __bss_end;) *to++ = 0;
  main();
  for (;;) {
  }
}
