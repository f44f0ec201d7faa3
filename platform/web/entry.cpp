// The module's entry points: the page fills the memory view, then runs the
// dialogue, and unwinds and rewinds it around each key wait (binaryen's
// Asyncify, on the key-wait import alone).
#include <stdint.h>

#include "commit.h"
#include "console.h"
#include "get_str.h"
#include "memory_view.h"
#include "page_keys.h"
#include "page_view.h"
#include "to_page.h"
#include "zudovor.h"

namespace {

// Where the dialogue's call stack is kept while the page waits for a key:
// the two words Asyncify reads (where the saved stack is, and where its room
// ends), then the room. The deepest wait keeps 68 bytes there (measured on
// the editor's key wait); 1 KiB leaves the rest for changes to come.
struct UnwoundStack {
  uint32_t next;
  uint32_t end;
  uint8_t room[1024];
};

UnwoundStack unwound;

}  // namespace

// Where the page writes the view's bytes before the run.
DIDI_TO_PAGE(memory_view) uint8_t* memory_view() {
  return didi::web::page_view;
}

DIDI_TO_PAGE(memory_view_bytes) uint32_t memory_view_bytes() {
  return didi::view_bytes;
}

DIDI_TO_PAGE(memory_view_start) uint32_t memory_view_start() {
  return didi::view_start;
}

// Readies the unwound stack's room, empty, and says where it is.
DIDI_TO_PAGE(unwound_stack) UnwoundStack* unwound_stack() {
  unwound.next = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unwound.room));
  unwound.end =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unwound.room + sizeof unwound.room));
  return &unwound;
}

// The drawn keypad's keys, keypad_key_count of them, each read through these.
DIDI_TO_PAGE(keypad_key_count) uint32_t keypad_key_count() {
  return didi::web::keypad_count;
}

DIDI_TO_PAGE(keypad_label) const char* keypad_label(uint32_t index) {
  return didi::web::keypad[index].label;
}

DIDI_TO_PAGE(keypad_letter) const char* keypad_letter(uint32_t index) {
  return didi::web::keypad[index].letter;
}

DIDI_TO_PAGE(keypad_spoken) const char* keypad_spoken(uint32_t index) {
  return didi::web::keypad[index].spoken;
}

DIDI_TO_PAGE(keypad_word) uint32_t keypad_word(uint32_t index) {
  return didi::web::keypad[index].word;
}

DIDI_TO_PAGE(keypad_block) uint32_t keypad_block(uint32_t index) {
  return didi::web::keypad[index].block;
}

// Where the page writes the browser's name of a key for bios_key_of; a name
// longer than the room is no key the PC has.
namespace {
char key_name[16];
}  // namespace

DIDI_TO_PAGE(key_name_room) char* key_name_room() {
  return key_name;
}

DIDI_TO_PAGE(key_name_room_bytes) uint32_t key_name_room_bytes() {
  return sizeof key_name;
}

// The BIOS's word for the key named in the room (length bytes), with the
// modifiers held (each 0 or 1), or no_key.
DIDI_TO_PAGE(bios_key_of)
uint32_t bios_key_of(uint32_t length, uint32_t shift, uint32_t ctrl, uint32_t alt) {
  if (length > sizeof key_name) return didi::web::no_key;
  uint32_t modifiers = (shift != 0 ? didi::web::shift_held : 0) |
                       (ctrl != 0 ? didi::web::ctrl_held : 0) |
                       (alt != 0 ? didi::web::alt_held : 0);
  return didi::web::bios_key(key_name, length, modifiers);
}

// The editor's state, as the editor keeps it, for the keys and the status
// line the page shows: whether it is reading an entry, in letter mode, in
// lower case.
DIDI_TO_PAGE(editor_reading) uint32_t editor_reading() {
  return didi::editor_reading() ? 1 : 0;
}

DIDI_TO_PAGE(editor_letters) uint32_t editor_letters() {
  return didi::editor.mode == didi::letters_upper ? 1 : 0;
}

DIDI_TO_PAGE(editor_lower_case) uint32_t editor_lower_case() {
  return didi::editor.DnCase == didi::lower_case ? 1 : 0;
}

// The data area the dialogue found and shows, for the map to mark; the
// segment is 0 until then (a data area lies above 0x1C000).
DIDI_TO_PAGE(found_seg) uint32_t found_seg() {
  return didi::DataP.seg;
}

DIDI_TO_PAGE(found_ofs) uint32_t found_ofs() {
  return didi::DataP.ofs;
}

// The whole run; it ends in page::finish, which does not return.
DIDI_TO_PAGE(run) void run() {
  didi::start_console();
  didi::exit(didi::main());
}
