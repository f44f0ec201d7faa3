// Memory images and the memory files laid in them, for the tools and tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"

namespace image {

// The stretch of linear addresses in which names are looked for.
constexpr uint32_t scan_start = didi::format::scan_start;
constexpr uint32_t scan_end = didi::format::scan_end;
constexpr uint32_t data_offset = didi::format::data_offset;  // from the name's first byte
constexpr uint32_t min_size = didi::format::min_size;
constexpr uint32_t max_size = didi::format::max_size;
constexpr size_t max_name = didi::format::max_name;

using Bytes = std::vector<uint8_t>;

// The stretch of the image that didi's memory view holds, from linear start
// on, count bytes: 0xFF past the image's end, as unpopulated memory reads.
Bytes memory_view_of(const Bytes& bytes, uint32_t start, uint32_t count);

struct MemoryFile {
  uint32_t name_at;  // linear address of the name's first byte
  uint32_t size;
  std::string name;
  uint32_t block_start() const { return name_at - didi::format::header_bytes; }
  uint32_t block_end() const { return name_at - didi::format::header_bytes + size; }
  uint32_t data_start() const { return name_at + data_offset; }
  uint32_t data_end() const { return name_at + size - didi::format::trailer_back; }
};

// Writes header, name, zero padding, a zeroed data area and trailer.
void lay_memory_file(Bytes& bytes, const MemoryFile& file);

// Well-formed memory files whose names start in the window, in address order.
std::vector<MemoryFile> find_memory_files(const Bytes& bytes);

// The text in a found file's data area: its bytes up to the first NUL.
std::string data_text(const Bytes& bytes, const MemoryFile& file);

// Linear address from decimal, 0x hex or SEG:OFS (each part decimal or 0x hex).
std::optional<uint32_t> parse_address(std::string_view text);
std::optional<uint32_t> parse_number(std::string_view text);

// Whether every byte of name can be typed on the keypad.
bool typable_on_keypad(std::string_view name);

// Text for people: printable ASCII as is, the rest as \xHH (and \\, \").
std::string escaped(std::string_view text);

// A name for people: escaped, in double quotes.
std::string quoted(std::string_view name);

// An address for people: 0x and at least five upper-case hex digits.
std::string hex(uint32_t value);

}  // namespace image
