/* The loader's line side and its RAM download; the bootloader (vorn_boot.c) uses the same
 * line side. */
#include "vorn_loader.h"

#include "vorn_protocol.h"

enum {
  STX = VORN_STX,
  ETX = VORN_ETX,
  CMD_PROBE = VORN_CMD_PROBE,
  CMD_READ_BLOCK = VORN_CMD_READ_BLOCK,
  CMD_END = VORN_CMD_END
};

void vorn_loader_init(vorn_loader* l, const vorn_loader_io* io, const vorn_loader_config* cfg) {
  l->io = *io;
  l->cfg = *cfg;
  if (l->cfg.block == 0) l->cfg.block = 1; /* a block of nothing would never end */
  l->header.magic = 0;
  l->requests = 0;
  l->retries = 0;
  l->answered_ms = 0;
  l->ended_ms = 0;
}

/* Reads exactly size bytes, each within reply_ms of the one before. */
static int read_exactly(vorn_loader* l, uint8_t* data, size_t size, uint32_t timeout_ms) {
  while (size > 0) {
    /* A read may return fewer bytes than asked for; the rest is waited for with a fresh timeout,
       so the limit is on silence, not on the whole reply. */
    size_t got = l->io.read(l->io.user, data, size, timeout_ms);
    if (got == 0) return 0;
    data += got;
    size -= got;
  }
  return 1;
}

/* size may be at most 4, the room in got. */
static int expect(vorn_loader* l, const uint8_t* want, size_t size, uint32_t timeout_ms) {
  uint8_t got[4];
  if (!read_exactly(l, got, size, timeout_ms)) return 0;
  for (size_t i = 0; i < size; ++i) {
    if (got[i] != want[i]) return 0;
  }
  return 1;
}

/* Drops whatever arrives until the line has been silent for quiet_ms. */
static void drain_until_quiet(vorn_loader* l) {
  uint8_t sink[16];
  while (l->io.read(l->io.user, sink, sizeof sink, l->cfg.quiet_ms) > 0) {
  }
}

static void wait_ms(vorn_loader* l, uint32_t ms) {
  uint32_t start = l->io.millis(l->io.user);
  /* The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. */
  while ((uint32_t)(l->io.millis(l->io.user) - start) < ms) {
  }
}

int vorn_loader_probe(vorn_loader* l) {
  static const uint8_t probe[3] = {STX, CMD_PROBE, ETX};
  static const uint8_t answer[4] = {STX, CMD_PROBE, VORN_PROBE_ANSWER, ETX};
  for (uint32_t n = 0; l->cfg.probe_tries == 0 || n < l->cfg.probe_tries; ++n) {
    l->requests++;
    l->io.write(l->io.user, probe, sizeof probe);
    if (expect(l, answer, sizeof answer, l->cfg.probe_ms)) {
      drain_until_quiet(l); /* the answers to earlier probes, if vorn read them late */
      l->answered_ms = l->io.millis(l->io.user);
      return 1;
    }
    drain_until_quiet(l);
  }
  return 0;
}

/* Asks for size bytes at offset into dest, again after each bad or missing reply. */
int vorn_loader_read(vorn_loader* l, uint32_t offset, uint8_t* dest, uint16_t size) {
  static const uint8_t head[2] = {STX, CMD_READ_BLOCK};
  static const uint8_t tail[1] = {ETX};
  const uint8_t request[9] = {STX,
                              CMD_READ_BLOCK,
                              (uint8_t)size,
                              (uint8_t)(size >> 8),
                              (uint8_t)offset,
                              (uint8_t)(offset >> 8),
                              (uint8_t)(offset >> 16),
                              (uint8_t)(offset >> 24),
                              ETX};
  for (uint32_t attempt = 0; attempt <= l->cfg.retries; ++attempt) {
    if (attempt > 0) {
      l->retries++;
      drain_until_quiet(l);
    }
    l->requests++;
    l->io.write(l->io.user, request, sizeof request);
    const uint32_t t = l->cfg.reply_ms;
    if (expect(l, head, 2, t) && read_exactly(l, dest, size, t) && expect(l, tail, 1, t)) {
      /* vorn answers every copy of a request it got, also those it read late: drop the
       * answers to the earlier copies, else they would pass for the next block's. */
      if (attempt > 0) drain_until_quiet(l);
      return 1;
    }
  }
  return 0;
}

void vorn_loader_end(vorn_loader* l) {
  static const uint8_t end[3] = {STX, CMD_END, ETX};
  static const uint8_t after[1] = {'\n'};
  l->io.write(l->io.user, end, sizeof end);
  l->ended_ms = l->io.millis(l->io.user);
  wait_ms(l, l->cfg.end_gap_ms);
  l->io.write(l->io.user, after, sizeof after);
}

static vorn_loader_status fetch_payload(vorn_loader* l) {
  const vorn_image_header* h = &l->header;
  if (h->load < l->cfg.base || h->load - l->cfg.base > l->cfg.mem_size ||
      h->size > l->cfg.mem_size - (h->load - l->cfg.base)) {
    return VORN_LOADER_NO_ROOM;
  }
  uint8_t* dest = l->cfg.mem + (h->load - l->cfg.base);
  for (uint32_t done = 0; done < h->size;) {
    uint32_t left = h->size - done;
    uint16_t size = left < l->cfg.block ? (uint16_t)left : l->cfg.block;
    if (!vorn_loader_read(l, VORN_IMAGE_HEADER_SIZE + done, dest + done, size)) {
      return VORN_LOADER_LINE_FAILED;
    }
    done += size;
  }
  return vorn_crc32(0, dest, h->size) == h->crc ? VORN_LOADER_OK : VORN_LOADER_BAD_CRC;
}

vorn_loader_status vorn_loader_run(vorn_loader* l) {
  uint8_t raw[VORN_IMAGE_HEADER_SIZE];
  if (!vorn_loader_probe(l)) return VORN_LOADER_NO_ANSWER;
  if (!vorn_loader_read(l, 0, raw, sizeof raw)) return VORN_LOADER_LINE_FAILED;
  vorn_loader_status status = VORN_LOADER_BAD_HEADER;
  if (vorn_image_parse(raw, &l->header)) status = fetch_payload(l);
  if (status == VORN_LOADER_LINE_FAILED) return status;
  vorn_loader_end(l);
  return status;
}
