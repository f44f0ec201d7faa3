/*
 * Finds the terminal's clear-screen sequence by reading compiled terminfo entries straight from
 * disk. The search goes from the user's own directories to the system's; in each, the entry is
 * read whole into a stack buffer, its magic number checked, and the string cut out by
 * terminfo_clear. The first entry with a known magic number ends the search, even if it yields no
 * clear string: that gives 0, while -1 sends the search on to the next directory.
 */
#include "terminfo.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "whole_io.h"

namespace didi {
namespace {

constexpr unsigned magic_16bit = 0432;
constexpr unsigned magic_32bit = 01036;
constexpr size_t header_size = 12;
constexpr size_t clear_index = 5;  // the clear_screen string capability

// Low byte first whatever the host's order: bytes 1A 01 give 0x011A, which is 0432. The caller
// makes sure two bytes are there.
unsigned word_at(const uint8_t* p) {
  return p[0] | unsigned{p[1]} << 8;
}

// Copies a capability string, dropping delays written as $<...>.
size_t copy_without_padding(const char* text, size_t size, char* out, size_t capacity) {
  size_t length = 0;
  for (size_t i = 0; i < size && text[i] != 0; ++i) {
    if (text[i] == '$' && i + 1 < size && text[i + 1] == '<') {
      const char* end = static_cast<const char*>(memchr(text + i, '>', size - i));
      // A "$<" that is never closed is copied as plain text.
      if (end != nullptr) {
        // Leaves i on the '>', which the loop's own step then passes.
        i = static_cast<size_t>(end - text);
        continue;
      }
    }
    // At most capacity - 1 bytes are written, with no NUL after them; a sequence that does not fit
    // gives 0, not a cut one.
    if (length + 1 >= capacity) return 0;
    out[length++] = text[i];
  }
  return length;
}

// For xterm the path is dir/x/xterm, so term must not be empty.
size_t read_entry(const char* dir, const char* term, uint8_t* entry, size_t capacity) {
  char path[512];
  int n = snprintf(path, sizeof path, "%s/%c/%s", dir, term[0], term);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  // Not blocking: a FIFO in its place must not hang the start. Only a
  // regular file that fits is an entry; anything else is as none.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat info;
  size_t got = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= capacity) {
    got = read_all(fd, entry, static_cast<size_t>(info.st_size), 0);
  }
  close(fd);
  return got;
}

constexpr long no_entry = -1;

// Whether entry starts as a compiled terminfo entry does.
bool is_entry(const uint8_t* entry, size_t size) {
  // The size is tested first: after a failed read the buffer holds nothing to look at.
  unsigned magic = size >= header_size ? word_at(entry) : 0;
  return magic == magic_16bit || magic == magic_32bit;
}

long clear_from_dir(const char* dir, const char* term, char* out, size_t capacity) {
  uint8_t entry[8192];
  size_t size = read_entry(dir, term, entry, sizeof entry);
  if (!is_entry(entry, size)) return no_entry;
  return static_cast<long>(terminfo_clear(entry, size, out, capacity));
}

long clear_from_dir_list(const char* list, const char* term, char* out, size_t capacity) {
  char dir[256];
  while (*list != 0) {
    size_t length = strcspn(list, ":");
    if (length > 0 && length < sizeof dir) {
      memcpy(dir, list, length);
      dir[length] = 0;
      long found = clear_from_dir(dir, term, out, capacity);
      if (found != no_entry) return found;
    }
    // Steps over the colon, or stops on the final NUL, which ends the loop.
    list += length + (list[length] == ':');
  }
  return no_entry;
}

}  // namespace

size_t terminfo_clear(const uint8_t* entry, size_t size, char* out, size_t capacity) {
  if (size < header_size) return 0;
  unsigned magic = word_at(entry);
  if (magic != magic_16bit && magic != magic_32bit) return 0;
  size_t number_width = magic == magic_32bit ? 4 : 2;
  size_t names = word_at(entry + 2), bools = word_at(entry + 4), numbers = word_at(entry + 6);
  size_t strings = word_at(entry + 8), table_size = word_at(entry + 10);
  if (strings <= clear_index) return 0;
  // With 20 bytes of names, 37 bools, 15 two-byte numbers and 100 strings: 69, evened to 70,
  // offsets at 100, table at 300.
  size_t offsets = header_size + names + bools;
  offsets += offsets & 1;  // numbers start on an even byte
  offsets += numbers * number_width;
  size_t table = offsets + strings * 2;
  // As strings exceeds clear_index, this also keeps the offset read below inside the entry.
  if (table > size) return 0;
  unsigned at = word_at(entry + offsets + clear_index * 2);
  // 0xFFFF marks an absent capability, 0xFFFE a cancelled one. The other two tests keep the
  // subtractions below from wrapping.
  if (at >= 0xFFFE || at >= table_size || table + at >= size) return 0;
  size_t limit = size - table - at;
  if (limit > table_size - at) limit = table_size - at;
  return copy_without_padding(reinterpret_cast<const char*>(entry + table + at), limit, out,
                              capacity);
}

long find_clear_sequence(char* out, size_t capacity) {
  const char* term = getenv("TERM");
  // The name becomes part of a path, so one with a slash counts as no entry.
  if (term == nullptr || term[0] == 0 || strchr(term, '/') != nullptr) return no_entry;
  const char* own = getenv("TERMINFO");
  if (own != nullptr && *own != 0) {
    long found = clear_from_dir(own, term, out, capacity);
    if (found != no_entry) return found;
  }
  const char* home = getenv("HOME");
  if (home != nullptr && *home != 0) {
    char dir[256];
    int n = snprintf(dir, sizeof dir, "%s/.terminfo", home);
    if (n > 0 && static_cast<size_t>(n) < sizeof dir) {
      long found = clear_from_dir(dir, term, out, capacity);
      if (found != no_entry) return found;
    }
  }
  const char* dirs = getenv("TERMINFO_DIRS");
  if (dirs != nullptr) {
    long found = clear_from_dir_list(dirs, term, out, capacity);
    if (found != no_entry) return found;
  }
  return clear_from_dir_list("/etc/terminfo:/lib/terminfo:/usr/share/terminfo", term, out,
                             capacity);
}

}  // namespace didi
