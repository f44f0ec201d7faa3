// TESTRUN SCRIPT: the one program of a test boot of DOS, which has no command
// interpreter (SHELL=A:\TESTRUN.COM A:\RUNS.TXT in FreeDOS's FDCONFIG.SYS or
// Enhanced DR-DOS's DCONFIG.SYS). Each line of SCRIPT is one run:
//
//   PROGRAM[=ARGUMENT] IN OUT MEMORY [HOLE PARAGRAPHS]
//
// MEMORY is copied into the stretch of real memory from linear 0x1C000 (the
// rest of the stretch is zeroed), PROGRAM runs with standard input from IN
// ("-" for the console, where the keys are typed) and standard output to OUT
// (written over if it exists, so that it can lie on a write-protected disk),
// and then the stretch is written back over MEMORY up to its last byte that
// is not 0. ARGUMENT, if given, is PROGRAM's command line ('=' is in no DOS
// file name). The stretch is a memory block of this program's, so DOS never
// loads a program over it; with HOLE and PARAGRAPHS (hex), those paragraphs
// of it are the only free memory, so DOS loads PROGRAM there.
//
// What happens goes to AUX, the first serial port, as lines: "READY SEGMENT
// OFFSET" before a run whose keys are typed (the Ctrl-Break vector before the
// run, in decimal, so that a Ctrl-Break can wait until PROGRAM has taken
// it), what PROGRAM writes to standard error, "LEFT what" for each thing a
// run leaves behind for the program after it (the Ctrl-Break vector changed,
// the BIOS's break flag set, keys in the BIOS's buffer), "STATUS n" after
// each run, "FAILED what" when a run cannot be made, and "END".
// Then the APM BIOS switches the machine off.
#include <i86.h>

#include "helper.h"
#include "host.h"
#include "machine.h"
#include "region.h"

extern "C" uint16_t dos_exec(const char* path, const void* block);

// Switches the machine off (APM 1.2: connect, say the version, power off).
void apm_power_off();
// clang-format off
#pragma aux apm_power_off = \
    "mov ax, 5301h" \
    "xor bx, bx" \
    "int 15h" \
    "mov ax, 530Eh" \
    "xor bx, bx" \
    "mov cx, 0102h" \
    "int 15h" \
    "mov ax, 5307h" \
    "mov bx, 0001h" \
    "mov cx, 0003h" \
    "int 15h" \
    "halt:" \
    "hlt" \
    "jmp halt" \
    aborts;
// clang-format on

namespace {

const uint16_t stretch_paragraphs = region::pieces * region::piece_paragraphs;

struct ExecBlock {
  uint16_t environment;  // 0: a copy of this program's
  uint16_t tail_ofs, tail_seg;
  uint16_t fcb1_ofs, fcb1_seg;
  uint16_t fcb2_ofs, fcb2_seg;
};

struct Run {
  char* program;
  const char* argument;  // "" for none
  char* in;              // "-": the console
  char* out;
  char* memory;
  uint16_t hole;  // 0: none
  uint16_t hole_paragraphs;
};

// This program's memory blocks besides its own.
struct Blocks {
  uint16_t filler;  // the free memory below the stretch
  uint16_t filler_paragraphs;
  uint16_t above_hole;  // the stretch past a hole
};

uint16_t aux = 0xFFFF;  // no handle yet
Blocks blocks;

void report(const char* text) {
  dos_write_text(aux, text);
}

void report_number(uint16_t value) {
  char digits[6];
  uint16_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  dos_write(aux, digits + at, static_cast<uint16_t>(sizeof digits - at));
}

void finish() {
  report("END\r\n");
  apm_power_off();
}

void fail(const char* what) {
  report("FAILED ");
  report(what);
  report("\r\n");
  finish();
}

uint8_t __far* stretch_piece(uint16_t piece) {
  return static_cast<uint8_t __far*>(
      MK_FP(static_cast<uint16_t>(region::first_seg + piece * region::piece_paragraphs), 0));
}

void load(const char* path) {
  for (uint16_t piece = 0; piece < region::pieces; ++piece) {
    uint8_t __far* bytes = stretch_piece(piece);
    for (uint16_t i = 0; i < region::piece_bytes; ++i) bytes[i] = 0;
  }
  uint16_t handle = dos_open(path, dos::for_reading);
  if (dos_failed(handle)) fail("cannot open the memory file");
  for (uint16_t piece = 0; piece < region::pieces; ++piece) {
    uint16_t seg = static_cast<uint16_t>(region::first_seg + piece * region::piece_paragraphs);
    uint16_t got = dos_read_far(handle, seg, region::piece_bytes);
    if (dos_failed(got)) fail("cannot read the memory file");
    if (got < region::piece_bytes) break;
  }
  dos_close(handle);
}

// Writes the stretch over path, up to its last byte that is not 0.
void dump(const char* path) {
  uint16_t pieces = region::pieces;
  uint16_t last_length = 0;  // of the last piece written
  while (pieces > 0 && last_length == 0) {
    const uint8_t __far* bytes = stretch_piece(static_cast<uint16_t>(pieces - 1));
    for (uint16_t i = region::piece_bytes; i > 0 && last_length == 0; --i) {
      if (bytes[i - 1] != 0) last_length = i;
    }
    if (last_length == 0) --pieces;
  }
  uint16_t handle = dos_create(path);
  if (dos_failed(handle)) fail("cannot create the memory file");
  for (uint16_t piece = 0; piece < pieces; ++piece) {
    uint16_t seg = static_cast<uint16_t>(region::first_seg + piece * region::piece_paragraphs);
    uint16_t count = piece + 1 == pieces ? last_length : region::piece_bytes;
    if (dos_write_far(handle, seg, count) != count) fail("cannot write the memory file");
  }
  if (!dos_close_checked(handle)) fail("cannot write the memory file");
}

// Takes the memory below the stretch, the stretch and the memory above it,
// so that DOS gives a program only what a run frees.
void reserve_memory() {
  uint16_t next_block = static_cast<uint16_t>(own_first_paragraph + own_paragraphs);
  // Each block has a paragraph of its own before it, for DOS's bookkeeping.
  blocks.filler_paragraphs = static_cast<uint16_t>(region::first_seg - 2 - next_block);
  blocks.filler = dos_allocate(blocks.filler_paragraphs);
  if (dos_allocate(stretch_paragraphs) != region::first_seg) fail("cannot reserve the stretch");
  uint16_t rest = dos_largest_block();
  if (rest != 0) dos_allocate(rest);
}

// Splits the stretch so that the paragraphs hole .. hole + paragraphs - 1
// are free, with DOS's bookkeeping in the paragraphs just below and above.
void open_hole(uint16_t hole, uint16_t paragraphs) {
  if (!dos_resize(region::first_seg, static_cast<uint16_t>(hole - 1 - region::first_seg)))
    fail("cannot shrink the stretch");
  uint16_t in_hole = dos_allocate(paragraphs);
  if (in_hole != hole) fail("cannot place the hole");
  uint16_t end = static_cast<uint16_t>(region::first_seg + stretch_paragraphs);
  blocks.above_hole = dos_allocate(static_cast<uint16_t>(end - 1 - (hole + paragraphs)));
  if (blocks.above_hole == 0 || !dos_free(in_hole)) fail("cannot place the hole");
}

void close_hole() {
  if (!dos_free(blocks.above_hole) || !dos_resize(region::first_seg, stretch_paragraphs))
    fail("cannot restore the stretch");
}

bool same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Points handle target at path, opened for reading, or for writing and
// created if need be.
void redirect(uint16_t target, const char* path, bool write) {
  uint16_t handle = dos_open(path, write ? dos::for_writing : dos::for_reading);
  if (dos_failed(handle) && write) handle = dos_create(path);
  if (dos_failed(handle)) fail(write ? "cannot create the output" : "cannot open the input");
  if (!dos_force_duplicate(handle, target)) fail("cannot redirect");
  dos_close(handle);
}

// Puts a standard handle back. Closing the file it stood for may fail (its
// disk is write-protected, say); DOS then still takes it back.
void restore(uint16_t saved, uint16_t target) {
  dos_close_checked(target);
  if (!dos_force_duplicate(saved, target)) fail("cannot restore a standard handle");
  dos_close(saved);
}

uint8_t bios_byte(uint16_t ofs) {
  return *static_cast<const uint8_t __far*>(MK_FP(machine::bios_data, ofs));
}

void report_left_behind(uint32_t break_vector) {
  if (dos_vector(machine::ctrl_break_vector) != break_vector) {
    report("LEFT the Ctrl-Break vector changed\r\n");
  }
  if ((bios_byte(machine::break_flag) & machine::break_flag_bit) != 0) {
    report("LEFT the break flag set\r\n");
  }
  if (bios_byte(machine::key_buffer_head) != bios_byte(machine::key_buffer_tail)) {
    report("LEFT keys in the BIOS's buffer\r\n");
  }
}

// The command tail in this program's PSP, which the program run is given: a
// space, the argument and CR.
void set_command_tail(const char* argument) {
  char* tail = reinterpret_cast<char*>(machine::psp_tail);
  uint8_t length = 0;
  if (*argument != 0) tail[length++] = ' ';
  while (*argument != 0 && length < 125) tail[length++] = *argument++;
  tail[length] = '\r';
  *reinterpret_cast<uint8_t*>(machine::psp_tail_length) = length;
}

void execute(const Run& run) {
  uint16_t psp = own_first_paragraph;
  ExecBlock block = {0,   machine::psp_tail_length, psp, machine::psp_first_fcb,
                     psp, machine::psp_second_fcb,  psp};
  uint16_t saved_in = dos_duplicate(machine::stdin_handle);
  uint16_t saved_out = dos_duplicate(machine::stdout_handle);
  uint16_t saved_err = dos_duplicate(machine::stderr_handle);
  if (dos_failed(saved_in) || dos_failed(saved_out) || dos_failed(saved_err))
    fail("cannot keep the standard handles");
  bool typed = same(run.in, "-");
  if (!typed) redirect(machine::stdin_handle, run.in, false);
  redirect(machine::stdout_handle, run.out, true);
  if (!dos_force_duplicate(aux, machine::stderr_handle)) fail("cannot redirect");
  uint32_t break_vector = dos_vector(machine::ctrl_break_vector);
  if (typed) {
    bios_flush_keys();
    report("READY ");
    report_number(static_cast<uint16_t>(break_vector >> 16));
    report(" ");
    report_number(static_cast<uint16_t>(break_vector));
    report("\r\n");
  }
  set_command_tail(run.argument);
  uint16_t error = dos_exec(run.program, &block);
  report_left_behind(break_vector);
  restore(saved_in, machine::stdin_handle);
  restore(saved_out, machine::stdout_handle);
  restore(saved_err, machine::stderr_handle);
  if (error != 0) fail("cannot run the program");
  report("STATUS ");
  report_number(static_cast<uint8_t>(dos_exit_code()));
  report("\r\n");
}

void make(const Run& run) {
  load(run.memory);
  if (run.hole != 0) {
    open_hole(run.hole, run.hole_paragraphs);
  } else if (!dos_free(blocks.filler)) {
    fail("cannot free the memory below the stretch");
  }
  execute(run);
  if (run.hole != 0) {
    close_hole();
  } else if (dos_allocate(blocks.filler_paragraphs) != blocks.filler) {
    fail("the program left memory allocated");
  }
  dump(run.memory);
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The next word of a line, made NUL-terminated in place; 0 at the line's end.
char* next_word(char*& at) {
  while (is_space(*at)) ++at;
  if (*at == 0) return 0;
  char* word = at;
  while (*at != 0 && !is_space(*at)) ++at;
  if (*at != 0) *at++ = 0;
  return word;
}

uint16_t hex(const char* text) {
  uint16_t value = 0;
  for (; *text != 0; ++text) {
    char c = *text;
    uint16_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

void make_line(char* line) {
  Run run;
  run.program = next_word(line);
  if (run.program == 0) return;  // an empty line
  run.argument = "";
  for (char* at = run.program; *at != 0; ++at) {
    if (*at == '=') {
      *at = 0;
      run.argument = at + 1;
      break;
    }
  }
  run.in = next_word(line);
  run.out = next_word(line);
  run.memory = next_word(line);
  char* hole = next_word(line);
  char* paragraphs = next_word(line);
  if (run.memory == 0 || (hole != 0 && paragraphs == 0)) fail("bad script line");
  run.hole = hole != 0 ? hex(hole) : 0;
  run.hole_paragraphs = paragraphs != 0 ? hex(paragraphs) : 0;
  make(run);
}

char script[4096];

}  // namespace

extern "C" void dos_main() {
  aux = dos_create("AUX");
  reserve_memory();
  uint16_t handle = dos_open(helper::argument(), dos::for_reading);
  if (dos_failed(handle)) fail("cannot open the script");
  uint16_t length = dos_read(handle, script, sizeof script - 1);
  dos_close(handle);
  if (dos_failed(length) || length == sizeof script - 1) fail("cannot read the script");
  script[length] = 0;
  char* line = script;
  for (char* at = script;; ++at) {
    if (*at != '\r' && *at != '\n' && *at != 0) continue;
    bool last = *at == 0;
    *at = 0;
    make_line(line);
    if (last) break;
    line = at + 1;
  }
  finish();
}
