/* A .COM: one segment, loaded at offset 100h after the program segment prefix. The file
   is the memory image from 100h on: the 3-byte jump, the data block at 103h, then code,
   constants and initialised data; zeroed data follows the file (a board patched into the
   image is appended to it, and moved past the zeroed data at start) and the stack sits at
   the segment's top. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  __psp = 0;
  . = 0x100;
  .text : {
    KEEP(*(.text.entry))
    __entry_end = .;
    KEEP(*(.comblock))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .data : {
    /* Static constructors: the start-up runs these; the program's sources hold none
       (the freestanding check refuses them), so the list is empty. */
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
  __image_end = .;
  ASSERT(__entry_end == 0x103, "the entry jump must be 3 bytes")
  PROVIDE(dos_com_block = 0x103); /* a program without a block */
  ASSERT(dos_com_block == 0x103, "the data block must lie at 103h")
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  /* A board appended to the file is moved here by the start-up (the data block says so). */
  __board_start = __bss_end;
  /* The stack grows down from the segment's top; keep room for it above the data. */
  __stack_top = 0xFFFC;
  ASSERT(__bss_end + 0x1000 <= __stack_top, "data and a 4 KiB stack do not fit in the segment")

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) *(.fini_array .fini_array.* .dtors)
  }
}
