/*
 * Computes the CRC-32 and converts between an image header and its 24 bytes, with parse checking
 * what make writes: the same byte order, and a header CRC over the first 20 bytes.
 */
#include "vorn_image.h"

/* Bit by bit: no table, so the loader stays small; a few cycles per bit are nothing beside
 * the line's time per byte. */
uint32_t vorn_crc32(uint32_t crc, const uint8_t* data, size_t size) {
  /* Undoes the final inversion of the previous piece, so pieces chain; a start of 0 becomes all
     ones. */
  crc = ~crc;
  while (size--) {
    crc ^= *data++;
    /* The subtraction gives all ones when the low bit is set, else 0, which applies the polynomial
       without a branch. */
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

static uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

int vorn_image_parse(const uint8_t bytes[VORN_IMAGE_HEADER_SIZE], vorn_image_header* header) {
  header->magic = get32(bytes);
  header->size = get32(bytes + 4);
  header->load = get32(bytes + 8);
  header->entry = get32(bytes + 12);
  header->crc = get32(bytes + 16);
  header->header_crc = get32(bytes + 20);
  return header->magic == VORN_IMAGE_MAGIC && header->header_crc == vorn_crc32(0, bytes, 20);
}

void vorn_image_make(uint8_t bytes[VORN_IMAGE_HEADER_SIZE], const uint8_t* payload, uint32_t size,
                     uint32_t load, uint32_t entry) {
  put32(bytes, VORN_IMAGE_MAGIC);
  put32(bytes + 4, size);
  put32(bytes + 8, load);
  put32(bytes + 12, entry);
  put32(bytes + 16, vorn_crc32(0, payload, size));
  /* Must come last, since it covers the 20 bytes written above. */
  put32(bytes + 20, vorn_crc32(0, bytes, 20));
}
