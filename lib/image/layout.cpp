/*
 * Lays memory files into a byte image, finds them again, and converts addresses, names and
 * contents between bytes and text. A block carries its size twice, in a header before the name and
 * in a trailer, and the search accepts a block only where both agree. What the search returns
 * gives data_text its bounds. No state is shared between calls.
 */
#include "layout.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace image {
namespace {

// Written out by hand rather than by snprintf, which the web page's map
// would otherwise carry: 12 KB more of its module (32,448 bytes against
// 20,134).
const char hex_digits[] = "0123456789ABCDEF";

// Low byte first: 0x34 0x12 reads as 0x1234. The caller makes sure that at + 1 is inside the
// image.
uint32_t size_at(const Bytes& b, uint32_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8;
}

// The name and size of a memory file whose name starts at p, if one does.
std::optional<MemoryFile> file_at(const Bytes& b, uint32_t p) {
  using didi::format::header_bytes;
  // Tested before anything is read: the first part keeps p - 1 and p - header_bytes from wrapping
  // below zero, the second keeps the name loop, which reads as far as b[p + max_name], inside the
  // image.
  if (p < header_bytes || p + max_name >= b.size() || b[p - 1] != didi::format::header_mark) {
    return std::nullopt;
  }
  uint32_t size = size_at(b, p - header_bytes);
  // Added in 64 bits, so that the sum cannot wrap; a block may end exactly at the image's end.
  if (size < min_size || uint64_t{p} + size - header_bytes > b.size()) return std::nullopt;
  size_t length = 0;
  while (length <= max_name && b[p + length] != 0) ++length;
  // A length of max_name + 1 means that no NUL came in time.
  if (length == 0 || length > max_name) return std::nullopt;
  uint32_t trailer = p + size - didi::format::trailer_back;
  if (b[trailer] != didi::format::trailer_mark || size_at(b, trailer + 1) != size) {
    return std::nullopt;
  }
  return MemoryFile{p, size, std::string(reinterpret_cast<const char*>(&b[p]), length)};
}

}  // namespace

// The whole block must already lie inside bytes and the name must fit in it: the image is not
// grown here. The size is stored in two bytes.
void lay_memory_file(Bytes& bytes, const MemoryFile& file) {
  uint8_t low = static_cast<uint8_t>(file.size & 0xFF);
  uint8_t high = static_cast<uint8_t>(file.size >> 8);
  uint8_t* block = bytes.data() + file.block_start();
  // Zeros first: they also become the NUL that ends the name.
  std::fill(block, block + file.size, uint8_t{0});
  block[0] = low;
  block[1] = high;
  block[2] = didi::format::header_mark;
  std::copy(file.name.begin(), file.name.end(), block + didi::format::header_bytes);
  uint8_t* trailer = bytes.data() + (file.name_at + file.size - didi::format::trailer_back);
  trailer[0] = didi::format::trailer_mark;
  trailer[1] = low;
  trailer[2] = high;
}

std::vector<MemoryFile> find_memory_files(const Bytes& bytes) {
  std::vector<MemoryFile> files;
  // After a hit the scan goes on at name_at + size, so a name at 1000 with size 500 leads to 1500,
  // and bytes inside a file's data are not taken for another file.
  for (uint32_t p = scan_start; p < scan_end && p < bytes.size(); ++p) {
    if (auto file = file_at(bytes, p)) {
      files.push_back(*file);
      // ++p then stands where the name of a block right after it begins.
      p = file->block_end() + didi::format::header_bytes - 1;
    }
  }
  return files;
}

// The whole text has to be a number: an empty text, a sign, trailing characters or a value over 32
// bits gives nothing. "0x1F" is 31, while "0x" alone is read as decimal and refused at the x.
std::optional<uint32_t> parse_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

std::optional<uint32_t> parse_address(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return parse_number(text);
  auto seg = parse_number(text.substr(0, colon));
  auto ofs = parse_number(text.substr(colon + 1));
  if (!seg || !ofs || *seg > 0xFFFF || *ofs > 0xFFFF) return {};
  // Cannot overflow: 0xFFFF:0xFFFF is 0x10FFEF. 0x1234:0x10 is 0x12350.
  return *seg * 16 + *ofs;
}

bool typable_on_keypad(std::string_view name) {
  for (char c : name) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != ' ') return false;
  }
  return true;
}

std::string data_text(const Bytes& bytes, const MemoryFile& file) {
  std::string text;
  // Text that fills the data area has no NUL; the trailer's start ends it then.
  for (uint32_t at = file.data_start(); at < file.data_end() && bytes[at] != 0; ++at) {
    text += static_cast<char>(bytes[at]);
  }
  return text;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char byte : text) {
    // Unsigned, so that a byte from 0x80 up cannot become a negative index into hex_digits.
    auto c = static_cast<unsigned char>(byte);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex_digits[c >> 4];
      out += hex_digits[c & 0xF];
    }
  }
  return out;
}

std::string quoted(std::string_view name) {
  return '"' + escaped(name) + '"';
}

std::string hex(uint32_t value) {
  std::string digits;
  // Runs at least once, so 0 still gets a digit; 0x1F comes out as 0x0001F.
  do {
    digits.insert(digits.begin(), hex_digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return "0x" + digits;
}

Bytes memory_view_of(const Bytes& bytes, uint32_t start, uint32_t count) {
  Bytes view(count, 0xFF);
  // Checked first, as the subtraction would wrap for a start past the end. With 100 bytes, start
  // 90 and count 16, ten bytes are copied and six stay 0xFF.
  if (bytes.size() > start) {
    std::copy_n(bytes.data() + start, std::min<size_t>(bytes.size() - start, count), view.data());
  }
  return view;
}

}  // namespace image
