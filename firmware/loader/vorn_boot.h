/* vorn's bootloader: takes an application image from vorn into flash, keeps it there and
 * says when to start it.
 *
 * C11, freestanding, its state in the vorn_boot struct, built on the loader's line side
 * (vorn_loader.h). Flash layout, set by the port:
 *
 *   header_address  one flash page that holds the resident application's 24-byte image
 *                   header (vorn_image.h); erased while an application is being written
 *   app_base        the application: its vector table first (stack pointer, reset), up to
 *                   app_size bytes
 *
 * One round (vorn_boot_round) probes for cfg.wait_ms. When vorn answers, the image is taken:
 *
 *   1. the header: refused unless it is an image that loads at app_base and fits app_size
 *   2. a check pass: the whole payload read over the line, its CRC-32 and vector table
 *      checked; nothing is erased yet, so a wrong file leaves the resident application as it
 *      was. Two passes giving the same wrong CRC mean the file is wrong, not the line.
 *   3. the write pass: the header page erased (from here on nothing is started until step 4
 *      has ended), then the payload read again, cfg.buffer_size bytes at a time, each piece
 *      programmed into its erased page and read back; the CRC of what flash then holds is
 *      checked, and a pass spoilt by the line is done again
 *   4. the header programmed and read back: the application is valid from this moment
 *   5. the end request
 *
 * A power loss or a lost line in step 3 or 4 leaves no valid header, so nothing is started
 * until a download has completed. The port starts the application (vorn_boot_entry) after
 * VORN_BOOT_LOADED, or after VORN_BOOT_NO_HOST when vorn_boot_resident says one is there.
 */
#ifndef VORN_BOOT_H
#define VORN_BOOT_H

#include <stddef.h>
#include <stdint.h>

#include "vorn_image.h"
#include "vorn_loader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The port's flash: bits go from 1 to 0 only by programming, back to 1 only by erasing a
 * whole page. */
typedef struct vorn_flash {
  void* user;
  /* The size of the page that begins at address (pages may differ in size). */
  uint32_t (*page_size)(void* user, uint32_t address);
  /* Erases the page that begins at address; 1 when done. */
  int (*erase_page)(void* user, uint32_t address);
  /* Programs count words from address on (4-aligned, erased before); 1 when done. */
  int (*program)(void* user, uint32_t address, const uint32_t* words, uint32_t count);
  /* Where the CPU reads flash at address. */
  const uint8_t* (*map)(void* user, uint32_t address);
} vorn_flash;

typedef struct vorn_boot_config {
  /* The line: block, probe_ms, reply_ms, quiet_ms, retries, end_gap_ms as for the loader;
   * probe_tries, base, mem and mem_size are not used. */
  vorn_loader_config line;
  uint32_t wait_ms;        /* how long a round probes for vorn */
  uint32_t header_address; /* the header's page */
  uint32_t app_base;       /* the application's first byte, at a page's start */
  uint32_t app_size;       /* room for the application */
  uint32_t* buffer;        /* one piece of the write pass */
  uint32_t buffer_size;    /* bytes, a multiple of 4 that divides every page's size */
  uint32_t passes;         /* check or write passes spoilt by the line before giving up */
} vorn_boot_config;

typedef enum vorn_boot_result {
  VORN_BOOT_NO_HOST = 0,     /* nobody answered within wait_ms */
  VORN_BOOT_LOADED = 1,      /* a new application is in flash and valid */
  VORN_BOOT_REFUSED = 2,     /* the image was refused (status says why); flash is unchanged */
  VORN_BOOT_LINE_LOST = 3,   /* the line failed: before step 3 flash is unchanged, after it
                                no application is valid */
  VORN_BOOT_FLASH_FAILED = 4 /* a page did not erase or program; no application is valid */
} vorn_boot_result;

typedef enum vorn_boot_status {
  VORN_BOOT_OK = 0,
  VORN_BOOT_BAD_HEADER = VORN_LOADER_BAD_HEADER, /* not an image */
  VORN_BOOT_NO_ROOM = VORN_LOADER_NO_ROOM,       /* not at app_base, or larger than app_size */
  VORN_BOOT_BAD_CRC = VORN_LOADER_BAD_CRC,       /* the file's payload does not match its CRC */
  VORN_BOOT_BAD_VECTORS = 6 /* its vector table's reset is not Thumb code inside it */
} vorn_boot_status;

typedef struct vorn_boot {
  vorn_loader line;
  vorn_flash flash;
  vorn_boot_config cfg;
  vorn_boot_status status; /* why the latest image was refused */
  uint32_t passes;         /* check and write passes of the latest download */
  uint32_t pages;          /* pages erased by it */
} vorn_boot;

void vorn_boot_init(vorn_boot* b, const vorn_loader_io* io, const vorn_flash* flash,
                    const vorn_boot_config* cfg);

/* Probes for cfg.wait_ms and, when answered, takes the image (steps 1 to 5). */
vorn_boot_result vorn_boot_round(vorn_boot* b);

/* 1 when flash holds a valid application: its header, CRC and vector table. */
int vorn_boot_resident(vorn_boot* b);

/* The application's initial stack pointer and reset handler, from its own vector table. */
void vorn_boot_entry(vorn_boot* b, uint32_t* stack, uint32_t* reset);

#ifdef __cplusplus
}
#endif

#endif
