// What didi itself finds in an image, by the very code didi runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"

struct Located {
  int16_t result;  // open_file's: didi::file_found, file_not_found, file_size_mismatch
  uint16_t seg;    // the data area's address as didi shows it, on result 0
  uint16_t ofs;
  uint32_t linear;  // the data area's linear address, on result 0
  bool may_fail;    // didi warns that the address may not reach the whole block
};

Located locate(const image::Bytes& bytes, const std::string& name, uint16_t size);

// Where didi's scan first meets name, as a linear address, if anywhere.
bool first_occurrence(const image::Bytes& bytes, const std::string& name, uint32_t* linear);

// What didi makes of a memory file of an image: whether it opens it.
struct Verdict {
  enum Kind { opens, met_earlier, size_mismatch } kind;
  uint32_t first;  // on met_earlier: where didi's scan meets the name first
  Located found;   // on opens: the data area's address as didi shows it
};

Verdict verdict_of(const image::Bytes& bytes, const image::MemoryFile& file);

// Why didi does not open a memory file, for people; files are the image's.
std::string why_not(const Verdict& verdict, const std::vector<image::MemoryFile>& files);

// What a listing says of a file beside its address: why didi does not open
// it, or that it warns on it; "" when neither.
std::string listing_note(const Verdict& verdict, const std::vector<image::MemoryFile>& files);
