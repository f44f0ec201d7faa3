// Entry of a .COM program: CS = DS = ES = SS, the PSP at offset 0. DOS does
// not clear memory between programs, so the BSS is zeroed here. The compiled
// code addresses the stack with ESP, so its upper half must be 0.
#include "dos_start.h"

__asm__(
    ".section .text.start, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "  cld\n"
    "  movw $__bss_start, %di\n"
    "  movw $__bss_end, %cx\n"
    "  subw %di, %cx\n"
    "  xorb %al, %al\n"
    "  rep stosb\n"
    "  movzwl %sp, %esp\n"
    "  calll dos_main\n"
    "  movw $0x4C01, %ax\n"
    "  int $0x21\n"
    ".previous\n");
