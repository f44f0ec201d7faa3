/*
 * Settles where the memory comes from, an image path or a stub address, or ends the process.
 * getopt_long runs silently, and its error results are worded here and go to usage_error, which
 * exits with status 2; help and version go to show, which exits too. Code after a call to either
 * therefore runs only when that case did not arise. The pointers returned refer to argv, the
 * environment or a literal; nothing is copied.
 */
#include "arguments.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>

#include "failure.h"
#include "stub_address.h"

namespace didi {
namespace {

const char usage[] =
    "Usage: didi [IMAGE]\n"
    "  or:  didi --gdb HOST:PORT\n"
    "Finds a memory file of the BASIC system in a memory image, shows the\n"
    "address of its data area and saves an example string there, typed on the\n"
    "keypad editor.\n"
    "\n"
    "IMAGE is the memory image (byte k is linear address k); without it\n"
    "$DIDI_MEMORY, else memory.img in the working directory. With --gdb the\n"
    "memory is a running machine's, in real mode, through its GDB stub (QEMU's\n"
    "-gdb tcp:127.0.0.1:PORT); it is stopped only while it is read and written.\n"
    "\n"
    "Keys: A..L, S, T, X, Y give letters; in letter mode the digits give\n"
    "Z U V W P Q R M N O and '.' a space, as the terminal's own keys for those\n"
    "letters do. Enter or F6 finishes an entry, Tab toggles case, Shift+Tab or\n"
    "F2 toggles letters and digits, Left, Backspace and Delete erase.\n"
    "To leave without saving: Enter at the name and at the size, then any key\n"
    "(status 1).\n"
    "When standard input is not a terminal, each byte is one key code; an\n"
    "extended key is 0 and its scan code (0x1C Enter, 0x40 F6, 0x2A case,\n"
    "0x38 mode, 0x4B and 0x53 erase).\n"
    "\n"
    "Exit status: 0 the string was saved; 1 refused (bad size, file not found,\n"
    "size doesn't match); 2 a usage error, or the host failed before the string\n"
    "was saved (image, machine, input or output), the memory untouched.\n"
    "\n"
    "      --gdb HOST:PORT  the running machine whose stub listens there\n"
    "                       ([HOST]:PORT for IPv6; PORT 1 to 65535)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n";

// what, printf-style with one string, as GNU's tools word it.
void usage_error(const char* what, const char* text = "") {
  // Longer messages are cut to 255 characters; a what without %s leaves text unused.
  char line[256];
  snprintf(line, sizeof line, what, text);
  say(nullptr, line, nullptr);
  fputs("Try 'didi --help' for more information.\n", stderr);
  std::exit(2);
}

// Help or the version on standard output; one that cannot be written says
// why, with status 2.
void show(const char* text) {
  // The text may sit in stdio's buffer, so a failed write can show only at the flush; the status
  // is chosen after it.
  fputs(text, stdout);
  if (fflush(stdout) == 0 && !ferror(stdout)) std::exit(0);
  say(nullptr, "cannot write to standard output", strerror(errno));
  std::exit(2);
}

}  // namespace

Memory memory_from_arguments(int argc, char** argv) {
  // With null flag fields getopt_long returns the letter. 'g' is missing from the short options,
  // so --gdb works and -g is refused.
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {"gdb", required_argument, nullptr, 'g'},
                                   {nullptr, 0, nullptr, 0}};
  Memory memory = {nullptr, nullptr};
  opterr = 0;
  // The leading colon makes a missing argument come back as ':' instead of '?'.
  for (int c; (c = getopt_long(argc, argv, ":hV", options, nullptr)) != -1;) {
    if (c == 'h') show(usage);
    if (c == 'V') show("didi " DIDI_VERSION "\n");
    if (c == 'g') {
      memory.stub = optarg;
      gdb::StubAddress address;  // checked before anything is connected
      if (const char* why_not = gdb::parse_stub_address(optarg, &address)) {
        char what[128];
        // The doubled percent sign comes out as %s, which usage_error then fills with the
        // argument.
        snprintf(what, sizeof what, "invalid argument '%%s' for '--gdb': %s", why_not);
        usage_error(what, optarg);
      }
      continue;
    }
    const char* given = argv[optind - 1];
    if (c == ':') usage_error("option '%s' requires an argument", given);
    // An unknown long option leaves optopt at 0; an unknown short one leaves its letter there.
    if (optopt == 0) usage_error("unrecognized option '%s'", given);
    // --help=x: getopt_long names the option by its letter.
    for (const option* o = options; strncmp(given, "--", 2) == 0 && o->name != nullptr; ++o) {
      // The test for "--" keeps -g out of this loop: its letter matches gdb's entry, but it
      // belongs to the invalid option message below.
      if (o->val == optopt) usage_error("option '--%s' doesn't allow an argument", o->name);
    }
    char letter[] = {static_cast<char>(optopt), 0};
    usage_error("invalid option -- '%s'", letter);
  }
  if (argc - optind > 1) usage_error("more than one memory image");
  if (argc - optind == 1 && memory.stub != nullptr) {
    usage_error("a memory image and --gdb do not go together");
  }
  // The environment is not consulted here, and image stays null.
  if (memory.stub != nullptr) return memory;
  if (argc - optind == 1) {
    memory.image = argv[optind];
    return memory;
  }
  const char* path = getenv("DIDI_MEMORY");
  // An empty DIDI_MEMORY counts as unset.
  memory.image = path != nullptr && *path != 0 ? path : "memory.img";
  return memory;
}

}  // namespace didi
