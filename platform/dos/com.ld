/* A flat .COM image: loaded at offset 0x100 of one 64 KiB segment. Code, data
   and BSS must fit below the stack, or the link fails. */
ENTRY(_start)
__psp = 0;
MEMORY {
  segment (rwx) : ORIGIN = 0x100, LENGTH = 0xF000
}
SECTIONS {
  .text : { *(.text.start) *(.text .text.*) } > segment
  .rodata : { *(.rodata .rodata.*) } > segment
  .data : { *(.data .data.*) } > segment
  __file_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  } > segment
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
ASSERT(__file_end - 0x100 <= DIDI_COM_LIMIT, "the program is larger than its limit")
