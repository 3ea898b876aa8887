/* The read-only data start on a 2 MiB boundary of their own, apart from the
   ELF headers, which the kernel reads in 4 KiB pages as it starts the
   program: the data's block of the page cache can then be a 2 MiB one
   (cmake/writable_prefault.cpp). Only .rodata moves; the rest of the
   default layout stays. */
SECTIONS {
  .rodata : ALIGN(0x200000) { *(.rodata .rodata.* .gnu.linkonce.r.*) }
} INSERT BEFORE .gcc_except_table;
