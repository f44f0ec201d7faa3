// The whole dialogue on an in-memory console and memory: random memory with
// or without planted memory files, random keys. The run ends with status 0,
// 1 or 2; memory changes only after "Done.", and only in the 41 bytes of the
// data area whose address the dialogue showed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "fake_platform.h"
#include "planting.h"
#include "zudovor.h"

namespace {

// The data area's address as shown: the numbers after "Segm:" and "Ofs :".
bool shown_address(const std::string& output, uint16_t* seg, uint16_t* ofs) {
  size_t s = output.rfind("Segm:"), o = output.rfind("Ofs :");
  if (s == std::string::npos || o == std::string::npos) return false;
  *seg = static_cast<uint16_t>(std::strtoul(output.c_str() + s + 5, nullptr, 10));
  *ofs = static_cast<uint16_t>(std::strtoul(output.c_str() + o + 5, nullptr, 10));
  return true;
}

// Whether linear address k is one of the 41 bytes from seg:ofs on.
bool in_data_area(size_t k, uint16_t seg, uint16_t ofs) {
  for (uint16_t i = 0; i < 41; ++i) {
    if (uint32_t{seg} * 16 + static_cast<uint16_t>(ofs + i) == k) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<uint8_t> before = planted_memory(in);
  fake::set_memory(before);
  fake::Run run = fake::run(in.rest(), [] { didi::exit(didi::main()); });
  if (run.status < 0 || run.status > 2) abort();

  const std::vector<uint8_t> after = fake::memory();
  bool saved = run.status == 0 && run.output.size() >= 7 &&
               run.output.compare(run.output.size() - 7, 7, "Done.\r\n") == 0;
  if (run.status == 0 && !saved) abort();
  uint16_t seg = 0, ofs = 0;
  if (saved && !shown_address(run.output, &seg, &ofs)) abort();
  // Compare in bulk; look closer only where memory differs.
  for (size_t k = 0; k < after.size();) {
    size_t block = std::min<size_t>(4096, after.size() - k);
    if (std::memcmp(&after[k], &before[k], block) == 0) {
      k += block;
      continue;
    }
    for (size_t end = k + block; k < end; ++k) {
      if (after[k] != before[k] && !(saved && in_data_area(k, seg, ofs))) abort();
    }
  }
  return 0;
}
