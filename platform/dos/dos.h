// DOS and BIOS services for Open Watcom's 16-bit compiler, as inline code
// (the pragmas bind only to functions at global scope).
// Each one names every register it changes; a DOS call that fails sets the
// carry flag, which the code turns into a value. The compiled code takes the
// direction flag to be clear, but a resident program hooking an interrupt
// may return with it set: each call clears it again.
#pragma once
#include <stdint.h>

#include "machine.h"

namespace dos {

// Modes of AH=3Dh.
enum OpenMode { for_reading = 0, for_writing = 1 };

// Device information bits of IOCTL 4400h.
enum DeviceBit {
  device_console_input = 0x01,
  device_null = 0x04,
  device_raw = 0x20,
  device_character = 0x80
};

}  // namespace dos

// The pragmas are Open Watcom's own syntax, which clang-format would mangle.
// clang-format off

// The pieces the calls are made of, as Open Watcom's own tinyio.h makes its
// calls. DOS_CALL and the BIOS calls clear the direction flag after the
// interrupt; BIOS_SAVE and BIOS_RESTORE keep the registers old BIOSes change.
// DOS_FUNCTION(n) is "mov ah, n" for a DOS function that machine.h names.
// A DOS call that fails sets the carry flag: FFFF_ON_CARRY_r turns AX into
// 0xFFFF then (r is the register it may change), TRUE_UNLESS_CARRY gives AL
// = 1 on success and 0 on failure.
#define DOS_CALL "int 21h" "cld"
#define DIDI_TEXT(...) #__VA_ARGS__
#define DIDI_ASM(...) DIDI_TEXT(__VA_ARGS__)
#define DOS_FUNCTION(number) DIDI_ASM(mov ah, number)
#define VIDEO_CALL "int 10h" "cld"
#define KEYBOARD_CALL "int 16h" "cld"
#define BIOS_SAVE "push bp" "push si" "push di"
#define BIOS_RESTORE "pop di" "pop si" "pop bp"
#define FFFF_ON_CARRY_BX "sbb bx, bx" "or ax, bx"
#define FFFF_ON_CARRY_CX "sbb cx, cx" "or ax, cx"
#define FFFF_ON_CARRY_DX "sbb dx, dx" "or ax, dx"
#define TRUE_UNLESS_CARRY "sbb al, al" "inc al"

// Writes count bytes on a handle (AH=40h): the count written, 0xFFFF on failure.
uint16_t dos_write(uint16_t handle, const void* bytes, uint16_t count);
#pragma aux dos_write = \
    DOS_FUNCTION(DOS_WRITE) \
    DOS_CALL \
    FFFF_ON_CARRY_CX \
    parm [bx] [dx] [cx] value [ax] modify exact [ax cx];

// Reads count bytes from a handle (AH=3Fh): the count read, 0 at the end of a
// file, 0xFFFF on failure.
uint16_t dos_read(uint16_t handle, void* bytes, uint16_t count);
#pragma aux dos_read = \
    "mov ah, 3Fh" \
    DOS_CALL \
    FFFF_ON_CARRY_CX \
    parm [bx] [dx] [cx] value [ax] modify exact [ax cx];

// The same as write and read at seg:0, outside the program's segment.
uint16_t dos_write_far(uint16_t handle, uint16_t seg, uint16_t count);
#pragma aux dos_write_far = \
    "push ds" \
    "mov ds, si" \
    "xor dx, dx" \
    DOS_FUNCTION(DOS_WRITE) \
    DOS_CALL \
    "pop ds" \
    FFFF_ON_CARRY_CX \
    parm [bx] [si] [cx] value [ax] modify exact [ax cx dx];

uint16_t dos_read_far(uint16_t handle, uint16_t seg, uint16_t count);
#pragma aux dos_read_far = \
    "push ds" \
    "mov ds, si" \
    "xor dx, dx" \
    "mov ah, 3Fh" \
    DOS_CALL \
    "pop ds" \
    FFFF_ON_CARRY_CX \
    parm [bx] [si] [cx] value [ax] modify exact [ax cx dx];

// A handle's device information (IOCTL 4400h); 0, a file, when the call fails.
uint16_t dos_device_info(uint16_t handle);
#pragma aux dos_device_info = \
    "mov ax, 4400h" \
    DOS_CALL \
    "sbb ax, ax" \
    "not ax" \
    "and ax, dx" \
    parm [bx] value [ax] modify exact [ax dx];

// Sets the low byte of a device's information (IOCTL 4401h).
void dos_set_device_info(uint16_t handle, uint16_t info);
#pragma aux dos_set_device_info = \
    "xor dh, dh" \
    "mov ax, 4401h" \
    DOS_CALL \
    parm [bx] [dx] modify exact [ax dh];

// The extended Ctrl-C checking (BREAK) state, and setting it (AH=33h).
uint8_t dos_break_checking();
#pragma aux dos_break_checking = \
    "mov ax, 3300h" \
    DOS_CALL \
    value [dl] modify exact [ax dl];

void dos_set_break_checking(uint8_t on);
#pragma aux dos_set_break_checking = \
    "mov ax, 3301h" \
    DOS_CALL \
    parm [dl] modify exact [ax dl];

// An interrupt's vector (AH=35h), segment high and offset low, and setting
// one (AH=25h).
uint32_t dos_vector(uint8_t number);
#pragma aux dos_vector = \
    "mov ah, 35h" \
    DOS_CALL \
    "mov dx, es" \
    parm [al] value [dx bx] modify exact [ax bx dx es];

void dos_set_vector(uint8_t number, uint16_t seg, uint16_t ofs);
#pragma aux dos_set_vector = \
    "push ds" \
    "mov ds, cx" \
    DOS_FUNCTION(DOS_SET_VECTOR) \
    DOS_CALL \
    "pop ds" \
    parm [al] [cx] [dx] modify exact [ax];

// Creates or truncates a file (AH=3Ch), or opens one (AH=3Dh, for reading or
// writing as mode says): its handle, 0xFFFF on failure.
uint16_t dos_create(const char* path);
#pragma aux dos_create = \
    "mov ah, 3Ch" \
    "xor cx, cx" \
    DOS_CALL \
    FFFF_ON_CARRY_CX \
    parm [dx] value [ax] modify exact [ax cx];

uint16_t dos_open(const char* path, uint8_t mode);
#pragma aux dos_open = \
    "mov ah, 3Dh" \
    DOS_CALL \
    FFFF_ON_CARRY_DX \
    parm [dx] [al] value [ax] modify exact [ax dx];

void dos_close(uint16_t handle);
#pragma aux dos_close = \
    "mov ah, 3Eh" \
    DOS_CALL \
    parm [bx] modify exact [ax];

// Writes a file's buffers out to its disk (AH=68h, DOS 3.3 and later);
// false on failure.
bool dos_commit(uint16_t handle);
#pragma aux dos_commit = \
    "mov ah, 68h" \
    DOS_CALL \
    TRUE_UNLESS_CARRY \
    parm [bx] value [al] modify exact [ax];

// A second handle for the same file (AH=45h): 0xFFFF on failure.
uint16_t dos_duplicate(uint16_t handle);
#pragma aux dos_duplicate = \
    "mov ah, 45h" \
    DOS_CALL \
    FFFF_ON_CARRY_BX \
    parm [bx] value [ax] modify exact [ax bx];

// Makes handle target stand for the file of handle (AH=46h); false on failure.
bool dos_force_duplicate(uint16_t handle, uint16_t target);
#pragma aux dos_force_duplicate = \
    "mov ah, 46h" \
    DOS_CALL \
    TRUE_UNLESS_CARRY \
    parm [bx] [cx] value [al] modify exact [ax];

// Closes a handle (AH=3Eh); false on failure, when DOS could not write the
// file's last buffers.
bool dos_close_checked(uint16_t handle);
#pragma aux dos_close_checked = \
    "mov ah, 3Eh" \
    DOS_CALL \
    TRUE_UNLESS_CARRY \
    parm [bx] value [al] modify exact [ax];

// Memory blocks (AH=48h, 49h, 4Ah). Allocating gives the block's segment, 0
// on failure; the largest free block is what a failed request for 0FFFFh
// paragraphs reports.
uint16_t dos_allocate(uint16_t paragraphs);
#pragma aux dos_allocate = \
    "mov ah, 48h" \
    DOS_CALL \
    "sbb bx, bx" \
    "not bx" \
    "and ax, bx" \
    parm [bx] value [ax] modify exact [ax bx];

uint16_t dos_largest_block();
#pragma aux dos_largest_block = \
    "mov ah, 48h" \
    "mov bx, 0FFFFh" \
    DOS_CALL \
    value [bx] modify exact [ax bx];

bool dos_free(uint16_t seg);
#pragma aux dos_free = \
    "mov ah, 49h" \
    DOS_CALL \
    TRUE_UNLESS_CARRY \
    parm [es] value [al] modify exact [ax];

bool dos_resize(uint16_t seg, uint16_t paragraphs);
#pragma aux dos_resize = \
    DOS_FUNCTION(DOS_RESIZE_BLOCK) \
    DOS_CALL \
    TRUE_UNLESS_CARRY \
    parm [es] [bx] value [al] modify exact [ax bx];

// The exit status of the program run last (AH=4Dh): status in the low byte,
// how it ended in the high one.
uint16_t dos_exit_code();
#pragma aux dos_exit_code = \
    "mov ah, 4Dh" \
    DOS_CALL \
    value [ax] modify exact [ax];

// Ends the program with a status (AH=4Ch).
void dos_terminate(uint8_t status);
#pragma aux dos_terminate = \
    DOS_FUNCTION(DOS_TERMINATE) \
    "int 21h" \
    parm [al] aborts;

// BIOS video services (int 10h). Old BIOSes keep only the segment registers
// and SP, so BP, SI and DI are saved around each call.

// The screen's columns (high byte) and the active page (low byte), AH=0Fh.
uint16_t bios_video_columns_page();
#pragma aux bios_video_columns_page = \
    BIOS_SAVE \
    "mov ah, 0Fh" \
    VIDEO_CALL \
    BIOS_RESTORE \
    "mov al, bh" \
    value [ax] modify exact [ax bx cx dx];

// Blanks the rectangle from the top-left corner to corner (row high, column
// low) in grey on black, AX=0600h.
void bios_video_blank(uint16_t corner);
#pragma aux bios_video_blank = \
    BIOS_SAVE \
    "mov ax, 0600h" \
    "mov bh, 07h" \
    "xor cx, cx" \
    VIDEO_CALL \
    BIOS_RESTORE \
    parm [dx] modify exact [ax bx cx dx];

// Puts the cursor of a page at the top-left corner, AH=02h.
void bios_video_home(uint8_t page);
#pragma aux bios_video_home = \
    BIOS_SAVE \
    "mov ah, 02h" \
    "xor dx, dx" \
    VIDEO_CALL \
    BIOS_RESTORE \
    parm [bh] modify exact [ax bx cx dx];

// Whether the BIOS is an EGA's or later (int 10h AH=12h BL=10h, which older
// ones leave BL alone).
bool bios_video_is_ega();
#pragma aux bios_video_is_ega = \
    BIOS_SAVE \
    "mov ah, 12h" \
    "mov bl, 10h" \
    VIDEO_CALL \
    BIOS_RESTORE \
    "sub bl, 10h" \
    "neg bl" \
    "sbb al, al" \
    "neg al" \
    value [al] modify exact [ax bx cx dx];

// Waits for a key from the BIOS keyboard buffer (int 16h AH=00h): scan code
// high, character low; 0 for an extended key's character, and 0000h for
// Ctrl-Break.
uint16_t bios_read_key();
#pragma aux bios_read_key = \
    BIOS_SAVE \
    "xor ah, ah" \
    KEYBOARD_CALL \
    BIOS_RESTORE \
    value [ax] modify exact [ax bx cx dx];

// Puts a key (scan code high, character low) into the BIOS keyboard buffer,
// int 16h AH=05h; false when the buffer is full, and on PC and XT BIOSes,
// which lack the call and leave AL as it was.
bool bios_stuff_key(uint16_t key);
#pragma aux bios_stuff_key = \
    BIOS_SAVE \
    "mov ax, 0501h" \
    KEYBOARD_CALL \
    BIOS_RESTORE \
    "xor al, 1" \
    parm [cx] value [al] modify exact [ax bx cx dx];

// Takes every key waiting in the BIOS keyboard buffer (int 16h AH=01h and
// AH=00h).
void bios_flush_keys();
#pragma aux bios_flush_keys = \
    BIOS_SAVE \
    "next_key:" \
    "mov ah, 01h" \
    KEYBOARD_CALL \
    "jz no_key" \
    "xor ah, ah" \
    KEYBOARD_CALL \
    "jmp next_key" \
    "no_key:" \
    BIOS_RESTORE \
    modify exact [ax bx cx dx];

// clang-format on

// Whether a call that gives a handle or a count failed (0xFFFF).
inline bool dos_failed(uint16_t result) {
  return result == 0xFFFF;
}

// Writes a NUL-terminated text on a handle, for messages whose loss nothing
// can be done about (dos.cpp).
void dos_write_text(uint16_t handle, const char* text);
