#include "arguments.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace didi {
namespace {

const char usage[] =
    "Usage: didi [IMAGE]\n"
    "Finds a memory file of the BASIC system in a memory image, shows the\n"
    "address of its data area and saves an example string there, typed on the\n"
    "keypad editor.\n"
    "\n"
    "IMAGE is the memory image (byte k is linear address k); without it\n"
    "$DIDI_MEMORY, else memory.img in the working directory.\n"
    "\n"
    "Keys: A..L, S, T, X, Y give letters; in letter mode the digits give\n"
    "Z U V W P Q R M N O and '.' a space. Enter or F6 finishes an entry, Tab\n"
    "toggles case, Shift+Tab or F2 toggles letters and digits, Left, Backspace\n"
    "and Delete erase.\n"
    "When standard input is not a terminal, each byte is one key code; an\n"
    "extended key is 0 and its scan code (0x1C Enter, 0x40 F6, 0x2A case,\n"
    "0x38 mode, 0x4B and 0x53 erase).\n"
    "\n"
    "Exit status: 0 the string was saved; 1 refused (bad size, file not found,\n"
    "size doesn't match); 2 the host failed before the string was saved (image,\n"
    "input or output), the image untouched.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

void usage_error(const char* what) {
  fprintf(stderr, "didi: %s\nTry 'didi --help' for more information.\n", what);
  exit(2);
}

}  // namespace

const char* image_from_arguments(int argc, char** argv) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "hV", options, nullptr)) != -1;) {
    if (c == 'h') {
      fputs(usage, stdout);
      exit(fflush(stdout) == 0 ? 0 : 2);
    }
    if (c == 'V') {
      fputs("didi " DIDI_VERSION "\n", stdout);
      exit(fflush(stdout) == 0 ? 0 : 2);
    }
    usage_error("unknown option");
  }
  if (argc - optind > 1) usage_error("more than one memory image");
  if (argc - optind == 1) return argv[optind];
  const char* path = getenv("DIDI_MEMORY");
  return path != nullptr && *path != 0 ? path : "memory.img";
}

}  // namespace didi
