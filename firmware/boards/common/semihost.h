/* ARM semihosting, for the emulated boards: a line to the host's standard output, the command
 * line QEMU was given (-semihosting-config arg=...), the end of the run with an exit status.
 * Without a debugger a real chip faults at these calls: build with -DBOARD_NO_SEMIHOSTING
 * for silicon, and they do nothing (semihost_exit then stops). */
#ifndef VORN_SEMIHOST_H
#define VORN_SEMIHOST_H

#include <stddef.h>
#include <stdint.h>

void semihost_write(const char* text);
int semihost_cmdline(char* text, size_t size);
void semihost_exit(int status) __attribute__((noreturn));
/* The number after "name=" on the command line, fallback without one or when it is not
 * between 1 and max. */
uint32_t semihost_option(const char* name, uint32_t fallback, uint32_t max);

/* Text for the lines: each returns the end of what it wrote. */
char* text_put(char* out, const char* text);
char* text_decimal(char* out, uint32_t n);
char* text_hex(char* out, uint32_t n);

#endif
