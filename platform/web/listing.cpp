// The page's map of the scan window, from the code didi-image's list runs:
// the memory files of an image and what didi makes of each. A module of its
// own, with the C++ library, beside the dialogue's, which has none. Every
// text the map shows is made here, as didi-image list writes it; the page
// reads each file's numbers and texts through the accessors below.
#include <cstdint>
#include <string>

#include "layout.h"
#include "locate.h"
#include "to_page.h"

namespace {

// One memory file as the map shows it.
struct Entry {
  uint32_t block_start;  // linear
  uint32_t block_end;    // linear, one past the block's last byte
  uint32_t name_at;
  bool opens;    // didi opens it, at seg:ofs
  uint32_t seg;  // the data area's address as didi shows it
  uint32_t ofs;
  std::string name;  // as didi-image list writes them
  std::string size;
  std::string block;
  std::string opened;  // the address and didi's warning, or why it does not open it
  std::string text;    // the data area's text, quoted
};

image::Bytes image_bytes;
std::vector<Entry> entries;
std::string hex_text;

// A number in decimal (std::to_string would bring printf's code along).
std::string decimal(uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

Entry entry_of(const image::MemoryFile& file, const std::vector<image::MemoryFile>& files) {
  Verdict verdict = verdict_of(image_bytes, file);
  Entry entry;
  entry.block_start = file.block_start();
  entry.block_end = file.block_start() + file.size;
  entry.name_at = file.name_at;
  entry.opens = verdict.kind == Verdict::opens;
  entry.seg = verdict.found.seg;
  entry.ofs = verdict.found.ofs;
  entry.name = image::quoted(file.name);
  entry.size = decimal(file.size);
  entry.block = image::hex(entry.block_start) + ".." + image::hex(entry.block_end - 1);
  std::string note = listing_note(verdict, files);
  std::string address = decimal(verdict.found.seg) + ":" + decimal(verdict.found.ofs);
  if (!entry.opens) {
    entry.opened = note;
  } else {
    entry.opened = note.empty() ? address : address + " (" + note + ")";
  }
  entry.text = image::quoted(image::data_text(image_bytes, file));
  return entry;
}

const Entry& at(uint32_t index) {
  return entries[index];
}

}  // namespace

// Room for an image of length bytes, for the page to fill.
DIDI_TO_PAGE(image_room) uint8_t* image_room(uint32_t length) {
  image_bytes.assign(length, 0);
  return image_bytes.data();
}

// Lists the memory files of the image in the room; returns how many there are.
DIDI_TO_PAGE(list_files) uint32_t list_files() {
  entries.clear();
  auto files = image::find_memory_files(image_bytes);
  for (const auto& file : files) entries.push_back(entry_of(file, files));
  return static_cast<uint32_t>(entries.size());
}

// The numbers of entry index that the drawing places it by.
DIDI_TO_PAGE(file_block_start) uint32_t file_block_start(uint32_t index) {
  return at(index).block_start;
}

DIDI_TO_PAGE(file_block_end) uint32_t file_block_end(uint32_t index) {
  return at(index).block_end;
}

DIDI_TO_PAGE(file_name_at) uint32_t file_name_at(uint32_t index) {
  return at(index).name_at;
}

// Whether didi opens it, and where it shows the data area then.
DIDI_TO_PAGE(file_opens) uint32_t file_opens(uint32_t index) {
  return at(index).opens ? 1 : 0;
}

DIDI_TO_PAGE(file_seg) uint32_t file_seg(uint32_t index) {
  return at(index).seg;
}

DIDI_TO_PAGE(file_ofs) uint32_t file_ofs(uint32_t index) {
  return at(index).ofs;
}

// Its texts, as didi-image list writes them.
DIDI_TO_PAGE(file_name) const char* file_name(uint32_t index) {
  return at(index).name.c_str();
}

DIDI_TO_PAGE(file_size) const char* file_size(uint32_t index) {
  return at(index).size.c_str();
}

DIDI_TO_PAGE(file_block) const char* file_block(uint32_t index) {
  return at(index).block.c_str();
}

DIDI_TO_PAGE(file_opened) const char* file_opened(uint32_t index) {
  return at(index).opened.c_str();
}

DIDI_TO_PAGE(file_text) const char* file_text(uint32_t index) {
  return at(index).text.c_str();
}

// An address as the listing writes it.
DIDI_TO_PAGE(hex_of) const char* hex_of(uint32_t value) {
  hex_text = image::hex(value);
  return hex_text.c_str();
}

// Where names are looked for: linear scan_start up to, not including,
// scan_end.
DIDI_TO_PAGE(scan_start) uint32_t scan_start() {
  return image::scan_start;
}

DIDI_TO_PAGE(scan_end) uint32_t scan_end() {
  return image::scan_end;
}
