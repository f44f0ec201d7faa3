// The locator against a plain reference: one straight pass over the scanned
// addresses, the first match wins, then the block's six bytes are checked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "didi.h"
#include "fake_platform.h"
#include "planting.h"

namespace {

struct Found {
  int16_t result;
  uint16_t seg, ofs;
};

uint8_t at(const std::vector<uint8_t>& memory, uint16_t seg, uint16_t ofs) {
  uint32_t linear = uint32_t{seg} * 16 + ofs;
  return linear < memory.size() ? memory[linear] : 0xFF;
}

uint8_t at(const std::vector<uint8_t>& memory, uint32_t linear) {
  return linear < memory.size() ? memory[linear] : 0xFF;
}

Found reference(const std::vector<uint8_t>& memory, const std::string& name, uint16_t size) {
  if (name.empty()) return {1, 0, 0};
  for (uint32_t n = image::scan_start; n < image::scan_end; ++n) {
    size_t k = 0;
    while (k < name.size() && at(memory, n + k) == static_cast<uint8_t>(name[k])) ++k;
    if (k < name.size()) continue;
    // The window's own segment and offset, then the same byte named so that
    // the header is reachable, and the block too when it is large.
    uint16_t seg = static_cast<uint16_t>(0x1C20 + (n - image::scan_start) / 0x400 * 0x40);
    uint16_t ofs = static_cast<uint16_t>((n - image::scan_start) % 0x400);
    if (ofs < 3) {
      seg = static_cast<uint16_t>(seg - 1);
      ofs = static_cast<uint16_t>(ofs + 16);
    } else if (uint32_t{ofs} + size > 0xFFFF) {
      seg = static_cast<uint16_t>(seg + (ofs - 3) / 16);
      ofs = static_cast<uint16_t>((ofs - 3) % 16 + 3);
    }
    auto byte = [&](int delta) { return at(memory, seg, static_cast<uint16_t>(ofs + delta)); };
    uint8_t low = size & 0xFF, high = size >> 8;
    bool block = byte(-1) == 1 && byte(-2) == high && byte(-3) == low && byte(size - 6) == 0 &&
                 byte(size - 5) == low && byte(size - 4) == high;
    if (!block) return {2, seg, ofs};
    return {0, seg, static_cast<uint16_t>(ofs + didi::format::data_offset)};
  }
  return {1, 0, 0};
}

}  // namespace

// Input: what planted_memory reads, then the size (word) and the name looked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<uint8_t> memory = planted_memory(in);
  uint16_t file_size = in.word();
  std::string name = in.bytes(8);
  if (name.find('\0') != std::string::npos) name.resize(name.find('\0'));
  fake::set_memory(memory);
  Found got{-1, 0, 0};
  fake::run("", [&] { got.result = didi::open_file(name.c_str(), file_size, &got.seg, &got.ofs); });
  Found want = reference(memory, name, file_size);
  if (got.result != want.result || got.seg != want.seg || got.ofs != want.ofs) abort();
  return 0;
}
