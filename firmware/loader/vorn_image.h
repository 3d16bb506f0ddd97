/* The header in front of an image that vorn serves to the loader.
 *
 * An image file is this 24-byte header followed by the payload, the bytes that go to the
 * load address. Every field is little-endian, as on the serial line:
 *
 *   offset  size  field
 *   0       4     magic, "VRN1" (0x56 0x52 0x4E 0x31)
 *   4       4     payload size in bytes
 *   8       4     load address: where the payload's first byte goes
 *   12      4     entry address, jumped to once the payload is checked (Thumb: bit 0 set)
 *   16      4     CRC-32 of the payload (the IEEE polynomial, reflected, as zlib's crc32)
 *   20      4     CRC-32 of bytes 0 to 19, so that a damaged header is never acted on
 *
 * The host side makes it with vorn-image (tools/vorn-image); nothing else is added to the
 * file, so vorn serves it as any other file.
 */
#ifndef VORN_IMAGE_H
#define VORN_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_IMAGE_MAGIC 0x314E5256u /* "VRN1" read little-endian */
#define VORN_IMAGE_HEADER_SIZE 24u

typedef struct vorn_image_header {
  uint32_t magic;
  uint32_t size;
  uint32_t load;
  uint32_t entry;
  uint32_t crc;
  uint32_t header_crc;
} vorn_image_header;

/* Continues a CRC-32: start with crc = 0, feed the bytes in any number of pieces. */
uint32_t vorn_crc32(uint32_t crc, const uint8_t* data, size_t size);

/* Reads a header from its 24 bytes; returns 1 when the magic and the header's CRC are
 * right, else 0 (and the fields are then not to be trusted). */
int vorn_image_parse(const uint8_t bytes[VORN_IMAGE_HEADER_SIZE], vorn_image_header* header);

/* Writes the 24 bytes of a header for a payload of size bytes, its CRC worked out here. */
void vorn_image_make(uint8_t bytes[VORN_IMAGE_HEADER_SIZE], const uint8_t* payload, uint32_t size,
                     uint32_t load, uint32_t entry);

#ifdef __cplusplus
}
#endif

#endif
