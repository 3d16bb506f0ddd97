/* The library functions the compiler may call on its own for a freestanding target: copies
 * and fills (struct copies, zeroed arrays), in their ARM run-time ABI names as well, and
 * unsigned division for the Cortex-M0, which has no divide instruction. */
#include <stddef.h>
#include <stdint.h>

void* memcpy(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
void __aeabi_memcpy(void* dest, const void* src, size_t n);
void __aeabi_memcpy4(void* dest, const void* src, size_t n);
void __aeabi_memcpy8(void* dest, const void* src, size_t n);
void __aeabi_memset(void* dest, size_t n, int c);
void __aeabi_memclr(void* dest, size_t n);
void __aeabi_memclr4(void* dest, size_t n);
unsigned __aeabi_uidiv(unsigned n, unsigned d);
unsigned long long __aeabi_uidivmod(unsigned n, unsigned d);

void* memcpy(void* dest, const void* src, size_t n) {
  uint8_t* d = dest;
  const uint8_t* s = src;
  while (n--) *d++ = *s++;
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  uint8_t* d = dest;
  while (n--) *d++ = (uint8_t)c;
  return dest;
}

void __aeabi_memcpy(void* dest, const void* src, size_t n) {
  memcpy(dest, src, n);
}
void __aeabi_memcpy4(void* dest, const void* src, size_t n) {
  memcpy(dest, src, n);
}
void __aeabi_memcpy8(void* dest, const void* src, size_t n) {
  memcpy(dest, src, n);
}
void __aeabi_memset(void* dest, size_t n, int c) {
  memset(dest, c, n);
}
void __aeabi_memclr(void* dest, size_t n) {
  memset(dest, 0, n);
}
void __aeabi_memclr4(void* dest, size_t n) {
  memset(dest, 0, n);
}

/* Shift and subtract; the quotient in r0 and the remainder in r1, as a 64-bit result is
 * returned. A division by 0 gives 0 remainder n, where the ABI would call a handler. */
unsigned long long __aeabi_uidivmod(unsigned n, unsigned d) {
  unsigned q = 0, r = 0;
  if (d == 0) return (unsigned long long)n << 32;
  for (int bit = 31; bit >= 0; --bit) {
    r = r << 1 | ((n >> bit) & 1u);
    if (r >= d) {
      r -= d;
      q |= 1u << bit;
    }
  }
  return (unsigned long long)r << 32 | q;
}

unsigned __aeabi_uidiv(unsigned n, unsigned d) {
  return (unsigned)__aeabi_uidivmod(n, d);
}
