// The DOS machine's fixed places: interrupt vectors, the BIOS data area and
// the PSP, where DOS and the BIOS put them. machine.inc gives the assembly
// the same numbers as equates; a change goes into both.
#pragma once
#include <stdint.h>

namespace machine {

// Interrupt vectors.
const uint8_t ctrl_break_vector = 0x1B;  // the BIOS calls it for Ctrl-Break

// The BIOS data area, at bios_data:0.
const uint16_t bios_data = 0x40;
const uint16_t key_buffer_head = 0x1A;  // the next key to read; equal to the
const uint16_t key_buffer_tail = 0x1C;  // tail when the buffer is empty
const uint16_t break_flag = 0x71;       // Ctrl-Break sets break_flag_bit
const uint8_t break_flag_bit = 0x80;
const uint16_t last_row = 0x84;  // the screen's rows less one, kept by EGA and later

// A .COM program's PSP, at offset 0 of its segment.
const uint16_t psp_memory_top = 0x02;   // the first paragraph past the memory given
const uint16_t psp_environment = 0x2C;  // its environment's segment, 0 for none
const uint16_t psp_first_fcb = 0x5C;
const uint16_t psp_second_fcb = 0x6C;
const uint16_t psp_tail_length = 0x80;  // the command tail: its length,
const uint16_t psp_tail = 0x81;         // then its text, ended by CR

// DOS versions, major in the high byte.
const uint16_t dos_3_30 = 0x031E;  // the first with AH=68h, commit a file

}  // namespace machine
