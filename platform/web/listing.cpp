// The page's map of the scan window, from the code didi-image's list runs:
// the memory files of an image and what didi makes of each. A module of its
// own, with the C++ library, beside the dialogue's, which has none.
#include <cstdint>

#include "layout.h"
#include "locate.h"
#include "to_page.h"

namespace {

// One memory file as the map shows it.
struct Entry {
  uint32_t block_start;  // linear
  uint32_t name_at;
  uint32_t size;
  uint32_t kind;   // Verdict::Kind: opens, met_earlier, size_mismatch
  uint32_t first;  // on met_earlier: where didi meets the name first
  uint32_t seg;    // on opens: the data area's address as didi shows it
  uint32_t ofs;
  uint32_t may_fail;  // on opens: didi warns that the address modif may fail
  char name[didi::format::max_name + 1];
};

image::Bytes image_bytes;
std::vector<Entry> entries;
std::vector<std::string> notes;  // as didi-image list says them, one an entry

Entry entry_of(const image::MemoryFile& file, const std::vector<image::MemoryFile>& files) {
  Verdict verdict = verdict_of(image_bytes, file);
  notes.push_back(listing_note(verdict, files));
  Entry entry{file.block_start(), file.name_at,           file.size,
              verdict.kind,       verdict.first,          verdict.found.seg,
              verdict.found.ofs,  verdict.found.may_fail, {}};
  file.name.copy(entry.name, didi::format::max_name);
  return entry;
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
  notes.clear();
  auto files = image::find_memory_files(image_bytes);
  for (const auto& file : files) entries.push_back(entry_of(file, files));
  return static_cast<uint32_t>(entries.size());
}

// The entries that list_files made, one after another.
DIDI_TO_PAGE(file_entries) const Entry* file_entries() {
  return entries.data();
}

// Where names are looked for: linear scan_start up to, not including,
// scan_end.
DIDI_TO_PAGE(scan_start) uint32_t scan_start() {
  return image::scan_start;
}

DIDI_TO_PAGE(scan_end) uint32_t scan_end() {
  return image::scan_end;
}

// What didi-image list says beside the address of entry index: why didi
// does not open the file, or its warning; "" for neither.
DIDI_TO_PAGE(file_note) const char* file_note(uint32_t index) {
  return notes[index].c_str();
}

DIDI_TO_PAGE(entry_bytes) uint32_t entry_bytes() {
  return sizeof(Entry);
}
