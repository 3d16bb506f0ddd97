/* The bootloader's steps (vorn_boot.h): an image from the line into flash, checked twice. */
#include "vorn_boot.h"

void vorn_boot_init(vorn_boot* b, const vorn_loader_io* io, const vorn_flash* flash,
                    const vorn_boot_config* cfg) {
  b->cfg = *cfg;
  b->flash = *flash;
  vorn_loader_config line = cfg->line;
  /* Each unanswered probe costs its wait and the drain for quiet after it. */
  uint32_t per_probe = line.probe_ms + line.quiet_ms ? line.probe_ms + line.quiet_ms : 1;
  line.probe_tries = cfg->wait_ms / per_probe ? cfg->wait_ms / per_probe : 1;
  if (line.block == 0) line.block = 1;
  if (b->cfg.passes == 0) b->cfg.passes = 1;
  vorn_loader_init(&b->line, io, &line);
  b->status = VORN_BOOT_OK;
  b->passes = 0;
  b->pages = 0;
}

static uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The first two words of the payload: the reset handler must be Thumb code inside it. */
static int vectors_ok(const vorn_image_header* h, const uint8_t* first8) {
  uint32_t reset = get32(first8 + 4);
  return (reset & 1u) && (reset & ~1u) >= h->load + 8u && (reset & ~1u) - h->load < h->size;
}

static int fits(const vorn_boot* b, const vorn_image_header* h) {
  return h->load == b->cfg.app_base && h->size >= 8u && h->size <= b->cfg.app_size;
}

static uint16_t request_size(const vorn_boot* b, uint32_t left) {
  return left < b->line.cfg.block ? (uint16_t)left : b->line.cfg.block;
}

/* The payload's bytes from offset on into the buffer: size bytes, in requests of a block. */
static int fetch(vorn_boot* b, uint32_t offset, uint32_t size) {
  uint8_t* dest = (uint8_t*)b->cfg.buffer;
  for (uint32_t done = 0; done < size;) {
    uint16_t n = request_size(b, size - done);
    if (!vorn_loader_read(&b->line, VORN_IMAGE_HEADER_SIZE + offset + done, dest + done, n))
      return 0;
    done += n;
  }
  return 1;
}

static uint32_t piece_size(const vorn_boot* b, uint32_t left) {
  return left < b->cfg.buffer_size ? left : b->cfg.buffer_size;
}

/* Step 2. 1 when the payload is right; else status or the line says what went wrong. */
static vorn_boot_result check_pass(vorn_boot* b) {
  const vorn_image_header* h = &b->line.header;
  uint32_t wrong = 0;
  int wrong_seen = 0;
  for (uint32_t pass = 0; pass < b->cfg.passes; ++pass) {
    b->passes++;
    uint32_t crc = 0;
    int vectors = 0;
    for (uint32_t done = 0; done < h->size;) {
      uint32_t n = piece_size(b, h->size - done);
      if (!fetch(b, done, n)) return VORN_BOOT_LINE_LOST;
      if (done == 0) vectors = n >= 8 && vectors_ok(h, (const uint8_t*)b->cfg.buffer);
      crc = vorn_crc32(crc, (const uint8_t*)b->cfg.buffer, n);
      done += n;
    }
    if (crc == h->crc) {
      if (vectors) return VORN_BOOT_LOADED;
      b->status = VORN_BOOT_BAD_VECTORS;
      return VORN_BOOT_REFUSED;
    }
    if (wrong_seen && crc == wrong) { /* the same twice: it is the file */
      b->status = VORN_BOOT_BAD_CRC;
      return VORN_BOOT_REFUSED;
    }
    wrong = crc;
    wrong_seen = 1;
  }
  return VORN_BOOT_LINE_LOST;
}

static int bytes_equal(const uint8_t* a, const uint8_t* b, uint32_t size) {
  while (size--) {
    if (*a++ != *b++) return 0;
  }
  return 1;
}

/* Programs the buffer's first size bytes at address, erasing each page as it is reached;
 * *next_page is where the next page to erase begins. The last word is padded with 0xFF. */
static int program_piece(vorn_boot* b, uint32_t address, uint32_t size, uint32_t* next_page) {
  vorn_flash* f = &b->flash;
  uint8_t* bytes = (uint8_t*)b->cfg.buffer;
  for (uint32_t i = size; i % 4u; ++i) bytes[i] = 0xFF;
  for (uint32_t done = 0; done < size;) {
    uint32_t at = address + done;
    if (at == *next_page) {
      uint32_t page = f->page_size(f->user, at);
      if (page == 0 || !f->erase_page(f->user, at)) return 0; /* no page begins there */
      b->pages++;
      *next_page = at + page;
    }
    uint32_t n = *next_page - at < size - done ? *next_page - at : size - done;
    if (!f->program(f->user, at, b->cfg.buffer + done / 4u, (n + 3u) / 4u)) return 0;
    done += n;
  }
  return bytes_equal(f->map(f->user, address), bytes, size);
}

/* Step 3, once: LOADED when flash holds the payload and its CRC is right. */
static vorn_boot_result write_pass(vorn_boot* b, uint32_t* flash_crc) {
  const vorn_image_header* h = &b->line.header;
  uint32_t next_page = b->cfg.app_base;
  uint32_t crc = 0;
  b->passes++;
  for (uint32_t done = 0; done < h->size;) {
    uint32_t n = piece_size(b, h->size - done);
    if (!fetch(b, done, n)) return VORN_BOOT_LINE_LOST;
    if (!program_piece(b, h->load + done, n, &next_page)) return VORN_BOOT_FLASH_FAILED;
    crc = vorn_crc32(crc, b->flash.map(b->flash.user, h->load + done), n);
    done += n;
  }
  *flash_crc = crc;
  return VORN_BOOT_LOADED;
}

/* Step 4: the header written last, so that it is there only over a checked payload. */
static int write_header(vorn_boot* b, const uint8_t raw[VORN_IMAGE_HEADER_SIZE]) {
  uint32_t* words = b->cfg.buffer;
  uint8_t* bytes = (uint8_t*)words;
  for (uint32_t i = 0; i < VORN_IMAGE_HEADER_SIZE; ++i) bytes[i] = raw[i];
  vorn_flash* f = &b->flash;
  if (!f->program(f->user, b->cfg.header_address, words, VORN_IMAGE_HEADER_SIZE / 4u)) return 0;
  return vorn_boot_resident(b);
}

static vorn_boot_result take_image(vorn_boot* b) {
  uint8_t raw[VORN_IMAGE_HEADER_SIZE];
  vorn_image_header* h = &b->line.header;
  if (!vorn_loader_read(&b->line, 0, raw, sizeof raw)) return VORN_BOOT_LINE_LOST;
  if (!vorn_image_parse(raw, h)) {
    b->status = VORN_BOOT_BAD_HEADER;
    return VORN_BOOT_REFUSED;
  }
  if (!fits(b, h)) {
    b->status = VORN_BOOT_NO_ROOM;
    return VORN_BOOT_REFUSED;
  }
  vorn_boot_result result = check_pass(b);
  if (result != VORN_BOOT_LOADED) return result;

  vorn_flash* f = &b->flash;
  if (!f->erase_page(f->user, b->cfg.header_address)) return VORN_BOOT_FLASH_FAILED;
  for (uint32_t pass = 0; pass < b->cfg.passes; ++pass) {
    uint32_t crc = 0;
    result = write_pass(b, &crc);
    if (result != VORN_BOOT_LOADED) return result;
    if (crc == h->crc) return write_header(b, raw) ? VORN_BOOT_LOADED : VORN_BOOT_FLASH_FAILED;
  }
  return VORN_BOOT_LINE_LOST;
}

vorn_boot_result vorn_boot_round(vorn_boot* b) {
  b->status = VORN_BOOT_OK;
  b->passes = 0;
  b->pages = 0;
  if (!vorn_loader_probe(&b->line)) return VORN_BOOT_NO_HOST;
  vorn_boot_result result = take_image(b);
  /* Tell vorn to stop serving, unless the line is gone. */
  if (result != VORN_BOOT_LINE_LOST) vorn_loader_end(&b->line);
  return result;
}

int vorn_boot_resident(vorn_boot* b) {
  vorn_flash* f = &b->flash;
  vorn_image_header h;
  if (!vorn_image_parse(f->map(f->user, b->cfg.header_address), &h) || !fits(b, &h)) return 0;
  const uint8_t* app = f->map(f->user, b->cfg.app_base);
  return vorn_crc32(0, app, h.size) == h.crc && vectors_ok(&h, app);
}

void vorn_boot_entry(vorn_boot* b, uint32_t* stack, uint32_t* reset) {
  const uint8_t* app = b->flash.map(b->flash.user, b->cfg.app_base);
  *stack = get32(app);
  *reset = get32(app + 4);
}
