/*
 * Runs didi's own search over an image and turns the result into a verdict and text for people.
 * verdict_of first asks where the scan meets the name, and only opens the file when no earlier
 * match hides it. Both steps go through view, which points the global didi::memory_view at a
 * buffer kept here, so calls share state and must not overlap.
 */
#include "locate.h"

#include "captured_console.h"
#include "didi.h"
#include "memory_view.h"

namespace {

using image::hex;
using image::quoted;

// Owns the bytes that didi::memory_view points to, so it has to outlive every read; view sets the
// pointer again after each assignment, which may move them.
image::Bytes memory;

void view(const image::Bytes& bytes) {
  memory = image::memory_view_of(bytes, didi::view_start, didi::view_bytes);
  didi::memory_view = memory.data();
}

}  // namespace

Located locate(const image::Bytes& bytes, const std::string& name, uint16_t size) {
  view(bytes);
  // Drops the output of earlier calls, which would otherwise set may_fail for this file.
  captured::clear();
  Located found{};
  found.result = didi::open_file(name.c_str(), size, &found.seg, &found.ofs);
  found.linear = uint32_t{found.seg} * 16 + found.ofs;
  // The locator's only output is its warning line.
  found.may_fail = !captured::output().empty();
  return found;
}

bool first_occurrence(const image::Bytes& bytes, const std::string& name, uint32_t* linear) {
  view(bytes);
  uint16_t seg = 0, ofs = 0;
  if (didi::search_string(name.c_str(), didi::format::scan_first_seg, 0, &seg, &ofs) !=
      didi::file_found) {
    return false;
  }
  *linear = uint32_t{seg} * 16 + ofs;
  return true;
}

Verdict verdict_of(const image::Bytes& bytes, const image::MemoryFile& file) {
  Verdict verdict{Verdict::opens, file.name_at, {}};
  // An occurrence before the file's own name, even in plain data, is where the scan stops.
  if (first_occurrence(bytes, file.name, &verdict.first) && verdict.first != file.name_at) {
    verdict.kind = Verdict::met_earlier;
    return verdict;
  }
  verdict.found = locate(bytes, file.name, static_cast<uint16_t>(file.size));
  bool reached =
      verdict.found.result == didi::file_found && verdict.found.linear == file.data_start();
  if (!reached) verdict.kind = Verdict::size_mismatch;
  return verdict;
}

std::string why_not(const Verdict& verdict, const std::vector<image::MemoryFile>& files) {
  if (verdict.kind == Verdict::size_mismatch) {
    return "the size fields do not match after the address adjustment (the block runs past "
           "the end of the segment didi reads it in)";
  }
  std::string where = " in no memory file's name";
  for (const auto& other : files) {
    if (other.name_at == verdict.first) where = " in the name of " + quoted(other.name);
  }
  return "didi meets the name first at " + hex(verdict.first) + where;
}

std::string listing_note(const Verdict& verdict, const std::vector<image::MemoryFile>& files) {
  if (verdict.kind != Verdict::opens) return "not opened: " + why_not(verdict, files);
  return verdict.found.may_fail ? "didi warns: address modif may fail" : "";
}
