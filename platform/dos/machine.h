// The DOS machine's fixed places and numbers: interrupt vectors, the BIOS
// data area and the PSP, where DOS and the BIOS put them, and the DOS calls
// and critical error answers. The one list of them: the build makes the
// assembly's machine.inc from this file, each name in capitals as an
// equate. The DOS calls are macros, which dos.h's pragmas write into their
// inline code (DOS_FUNCTION).
#pragma once
#include <stdint.h>

// DOS functions, in AH (int 21h), and int 20h, DOS 1's way out.
#define DOS_PRINT_TEXT 09h    // DS:DX, ended by "$"
#define DOS_SET_VECTOR 25h    // AL the vector, DS:DX the handler
#define DOS_GET_VERSION 30h   // AL major (0 on DOS 1), AH minor
#define DOS_WRITE 40h         // BX handle, CX count, DS:DX bytes
#define DOS_RESIZE_BLOCK 4Ah  // ES the block, BX paragraphs
#define DOS_EXEC 4Bh          // AL 0: load and run; DS:DX path, ES:BX block
#define DOS_TERMINATE 4Ch     // AL the status
#define DOS_1_TERMINATE 20h   // an interrupt of its own

namespace machine {

// Interrupt vectors.
const uint8_t ctrl_break_vector = 0x1B;  // the BIOS calls it for Ctrl-Break
const uint8_t ctrl_c_vector = 0x23;
const uint8_t critical_error_vector = 0x24;

// The BIOS data area, at bios_data:0.
const uint16_t bios_data = 0x40;
const uint16_t key_buffer_head = 0x1A;  // the next key to read; equal to the
const uint16_t key_buffer_tail = 0x1C;  // tail when the buffer is empty
const uint16_t break_flag = 0x71;       // Ctrl-Break sets break_flag_bit
const uint8_t break_flag_bit = 0x80;
const uint8_t break_flag_clear = 0x7F;  // the mask that clears it
const uint16_t last_row = 0x84;         // the screen's rows less one, kept by EGA and later

// A .COM program's PSP, at offset 0 of its segment.
const uint16_t psp_memory_top = 0x02;   // the first paragraph past the memory given
const uint16_t psp_environment = 0x2C;  // its environment's segment, 0 for none
const uint16_t psp_first_fcb = 0x5C;
const uint16_t psp_second_fcb = 0x6C;
const uint16_t psp_tail_length = 0x80;  // the command tail: its length,
const uint16_t psp_tail = 0x81;         // then its text, ended by CR

// The standard handles.
const uint16_t stdin_handle = 0;
const uint16_t stdout_handle = 1;
const uint16_t stderr_handle = 2;

// DOS versions, major in the high byte.
const uint16_t dos_3 = 0x0300;     // the first to tell a critical error handler
const uint16_t dos_3_30 = 0x031E;  // the first with AH=68h, commit a file

// DOS 3 and later tell a critical error handler in AH what it may answer.
const uint8_t may_fail = 0x08;
const uint8_t may_ignore = 0x20;
// The handler's answers, in AL.
const uint8_t answer_ignore = 0;
const uint8_t answer_abort = 2;
const uint8_t answer_fail = 3;

}  // namespace machine
