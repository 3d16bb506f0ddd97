/* vorn's target-side loader: fetches an image from vorn over a serial line into memory.
 *
 * C11, freestanding: no heap, no library calls, no state outside the vorn_loader struct.
 * The target drives the line, as vorn expects:
 *
 *   1. probe   02 01 03                 until vorn answers 02 01 0A 03
 *   2. header  02 02 <len:2> <off:4> 03 for the 24-byte image header at offset 0
 *   3. blocks  the same request for each block of the payload, cfg.block bytes at a time,
 *              each answered 02 02 <len bytes> 03 and stored at the header's load address
 *   4. check   the payload's CRC-32 against the header
 *   5. end     02 0A 03, then after cfg.end_gap_ms one '\n', so that vorn's window, which
 *              closes its Download dialog at the first bytes after the end, closes it
 *
 * A reply that does not come whole within cfg.reply_ms of silence, or that is framed
 * wrong, is dropped: the loader reads until the line has been quiet for cfg.quiet_ms (the
 * rest of a late or damaged reply) and asks again, up to cfg.retries more times. Once a
 * repeated request is answered, the loader again waits for quiet, dropping the answers vorn
 * gives to the earlier copies when it read them late: a reply carries no offset, so such an
 * answer would otherwise pass for the next block's. One lost or damaged byte therefore costs
 * one request, never the download; cfg.quiet_ms must exceed vorn's turnaround.
 *
 * Porting: fill in a vorn_loader_io with three functions over your UART and clock, and a
 * vorn_loader_config with the memory the image may go to; call vorn_loader_run; jump to
 * header.entry when it returns VORN_LOADER_OK. Nothing else is needed: the loader calls no
 * other function and keeps no global or static data.
 */
#ifndef VORN_LOADER_H
#define VORN_LOADER_H

#include <stddef.h>
#include <stdint.h>

#include "vorn_image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the loader needs of the board; user is handed back on every call. */
typedef struct vorn_loader_io {
  void* user;
  /* Sends all size bytes; may return before they are on the wire (a FIFO). */
  void (*write)(void* user, const uint8_t* data, size_t size);
  /* Receives up to max bytes: waits at most timeout_ms for the first one, then takes what
   * is already waiting. Returns the count, 0 when nothing came in time. */
  size_t (*read)(void* user, uint8_t* data, size_t max, uint32_t timeout_ms);
  /* A free-running millisecond count; it may wrap. */
  uint32_t (*millis)(void* user);
} vorn_loader_io;

typedef struct vorn_loader_config {
  uint16_t block;       /* payload bytes per request, 1 to 65535 */
  uint32_t probe_ms;    /* how long to wait for a probe's answer before probing again */
  uint32_t probe_tries; /* probes before giving up; 0: for ever */
  uint32_t reply_ms;    /* the longest silence allowed while a reply comes in */
  uint32_t quiet_ms;    /* the silence that ends the wait after a bad reply */
  uint32_t retries;     /* more tries of one request after its first fails */
  uint32_t end_gap_ms;  /* pause between the end request and the '\n' after it */
  uint32_t base;        /* target address of mem[0] */
  uint8_t* mem;         /* where images may go: base to base + mem_size - 1 */
  uint32_t mem_size;
} vorn_loader_config;

typedef enum vorn_loader_status {
  VORN_LOADER_OK = 0,
  VORN_LOADER_NO_ANSWER = 1,   /* no probe was answered in probe_tries */
  VORN_LOADER_LINE_FAILED = 2, /* a request failed retries + 1 times */
  VORN_LOADER_BAD_HEADER = 3,  /* wrong magic or header CRC: not an image */
  VORN_LOADER_NO_ROOM = 4,     /* the payload does not fit into mem */
  VORN_LOADER_BAD_CRC = 5      /* the payload arrived but its CRC is wrong */
} vorn_loader_status;

typedef struct vorn_loader {
  vorn_loader_io io;
  vorn_loader_config cfg;
  vorn_image_header header; /* valid from step 2 on */
  uint32_t requests;        /* requests sent, probes included */
  uint32_t retries;         /* of those, repeats after a bad or missing reply */
  uint32_t answered_ms;     /* the clock when the probe was answered */
  uint32_t ended_ms;        /* the clock when the end request was sent */
} vorn_loader;

/* Sets up l; io and cfg are copied. */
void vorn_loader_init(vorn_loader* l, const vorn_loader_io* io, const vorn_loader_config* cfg);

/* Runs steps 1 to 5. The end request is sent whenever the header was read, also when the
 * image is refused or its CRC is wrong, so that vorn stops serving; it is not sent when the
 * line failed. */
vorn_loader_status vorn_loader_run(vorn_loader* l);

/* The steps one by one, for a loader that does more with the bytes (vorn_boot.h). */
/* Probes until answered, at most cfg.probe_tries times (0: for ever); 1 when answered. */
int vorn_loader_probe(vorn_loader* l);
/* Asks for size bytes of the file at offset, again after each bad or missing reply, up to
 * cfg.retries more times; 1 when dest holds them. */
int vorn_loader_read(vorn_loader* l, uint32_t offset, uint8_t* dest, uint16_t size);
/* The end request, then after cfg.end_gap_ms the byte that closes vorn's Download dialog. */
void vorn_loader_end(vorn_loader* l);

#ifdef __cplusplus
}
#endif

#endif
