/* The application: in flash above the bootloader and the header page, its vector table
 * first, as the bootloader expects it; RAM is all its own. */
MEMORY {
  FLASH (rx) : ORIGIN = 0x00002000, LENGTH = 248K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
ENTRY(app_reset)
SECTIONS {
  .text : {
    __app_start = .;
    KEEP(*(.vectors))
    *(.text*)
    KEEP(*(.rodata*))
    . = ALIGN(4);
    __app_end = .;
  } > FLASH
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
  /DISCARD/ : { *(.data*) *(.ARM.exidx*) }
}
