/* The bytes of vorn's wire protocol, in one place for the host, the benchmarks and the
   target firmware; plain C so that a freestanding loader includes it too.

   A request is STX, a command, its operands, ETX: 3 bytes, or 9 for a block request
   (length 2 bytes, offset 4 bytes, little-endian). The probe's reply is
   STX CMD_PROBE PROBE_ANSWER ETX; a block's reply is STX CMD_READ_BLOCK, the length's
   bytes (filler past the file's end), ETX. */
#ifndef VORN_PROTOCOL_H
#define VORN_PROTOCOL_H

enum {
  VORN_STX = 0x02,
  VORN_ETX = 0x03,
  VORN_CMD_PROBE = 0x01,
  VORN_CMD_READ_BLOCK = 0x02,
  VORN_CMD_OOPS = 0x03,
  VORN_CMD_END = 0x0A,
  VORN_PROBE_ANSWER = 0x0A,
  VORN_FILLER = 0xFF,
  VORN_SHORT_REQUEST_SIZE = 3,
  VORN_BLOCK_REQUEST_SIZE = 9,
  VORN_PROBE_REPLY_SIZE = 4,
  VORN_BLOCK_REPLY_OVERHEAD = 3
};

#endif
