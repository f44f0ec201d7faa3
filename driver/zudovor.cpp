/*
 * Runs the dialogue from the prompts to the copy: get_str reads a name and a size, open_file looks
 * for the matching block, and the user's string is copied to the address it gives. A failed check
 * ends the process through refuse, so the steps after it can rely on its having passed. DataP
 * keeps the address for the copy and for readers outside main.
 */
#include "zudovor.h"

#include "address.h"
#include "console.h"
#include "didi.h"
#include "format.h"
#include "get_str.h"
#include "keys.h"
#include "memwin.h"

namespace didi {
namespace {

void refuse(const char* message) {
  puts(message);
  anykey();
  exit(1);
}

}  // namespace

void anykey() {
  // An extended key arrives as 0 and then its scan code; left unread, the scan code would answer
  // the next getch.
  if (getch() == keys::extended) getch();
}

int32_t atoi(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;  // unsigned, so that overflow wraps as the 32-bit sum does
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + uint32_t(*text - '0');
  // For "-12", 0 - 12 wraps to 4294967284, which the cast turns into -12.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

FarAddress DataP;

int16_t main() {
  char FileNameStr[format::max_name + 1];
  char FileSizeStr[max_size_digits + 1];
  char ExStr[max_example + 1];
  uint16_t r_seg = 0;
  uint16_t r_ofs = 0;

  clrscr();
  printf("DIDI Example.\nThis programs saves\ndata to specifed\nBASIC program.\nTamblevin");
  clrscr();
  puts("Enter file name:");
  get_str(FileNameStr, format::max_name, letters_upper);
  printf("Enter file size,\nmin 100 bytes.\n");
  get_str(FileSizeStr, max_size_digits, digits_only);

  uint16_t FileSize = static_cast<uint16_t>(atoi(FileSizeStr));
  if (FileSize < format::min_size) refuse("Bad file size!");
  int16_t ExitCode = open_file(FileNameStr, FileSize, &r_seg, &r_ofs);
  if (ExitCode == file_not_found) refuse("File not found.");
  if (ExitCode == file_size_mismatch) refuse("File size doesn't match.");

  DataP.seg = r_seg;
  DataP.ofs = r_ofs;
  clrscr();
  puts("File Address:");
  printf("Segm:%u\n", DataP.seg);
  printf("Ofs :%u\n", DataP.ofs);
  printf("Enter example string to save:\n");
  get_str(ExStr, max_example, letters_upper);
  _fstrcpy(DataP, ExStr);
  printf("Done.\n");
  anykey();
  return 0;
}

}  // namespace didi
