/* An image to be loaded: linked to run from RAM at the load address, its entry first. It
 * has no writable data, so its bytes in RAM stay those it was loaded with. */
MEMORY {
  RAM (rwx) : ORIGIN = 0x20002000, LENGTH = 56K
}
ENTRY(image_entry)
SECTIONS {
  .text : {
    __image_start = .;
    KEEP(*(.entry))
    *(.text*)
    KEEP(*(.rodata*))
    . = ALIGN(4);
    __image_end = .;
  } > RAM
  /DISCARD/ : { *(.data*) *(.bss*) *(COMMON) *(.ARM.exidx*) }
}
