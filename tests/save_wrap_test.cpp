// The one copy of a string that wraps round its segment, so that its bytes
// take two runs of linear addresses, through a store of the test's own whose
// write fails: the old bytes of each run go back to that run's place, and
// the line says they were put back. No run of the dialogue gives such an
// address (the data area's offset after the adjustment is at most 0x411), so
// the second run is met only here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memory_view.h"
#include "save.h"

namespace {

// A memory file of 100 bytes whose data area starts 16 bytes before its
// segment's end: its trailer, and the string's last bytes, wrap to the
// segment's start.
const uint16_t seg = 0x1C20;
const uint16_t data_ofs = 0xFFF0;
const uint16_t name_ofs = data_ofs - didi::format::data_offset;
const uint16_t size = 100;

uint32_t linear(uint16_t ofs) {
  return uint32_t{seg} * 16 + ofs;
}

std::vector<uint8_t> memory_with_the_file() {
  std::vector<uint8_t> bytes(didi::view_start + didi::view_bytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  uint32_t header = linear(name_ofs - didi::format::header_bytes);
  const uint8_t head[] = {size & 0xFF, size >> 8, didi::format::header_mark, 'W', 'R', 'A', 'P', 0};
  std::memcpy(&bytes[header], head, sizeof head);
  uint32_t trailer = linear(static_cast<uint16_t>(name_ofs + size - didi::format::trailer_back));
  const uint8_t tail[] = {didi::format::trailer_mark, size & 0xFF, size >> 8};
  std::memcpy(&bytes[trailer], tail, sizeof tail);
  return bytes;
}

// Memory as bytes (linear k is memory[k]); every write goes in, and the
// string's write then fails; put back, the old bytes are back if memory is
// as it was before the save.
class FailingStore : public didi::SaveStore {
 public:
  FailingStore(std::vector<uint8_t> memory, didi::FarAddress dest)
      : SaveStore("memory", "the memory file changed", dest), memory_(memory), before_(memory) {}
  bool take(const didi::Run (&)[didi::max_pieces], didi::MemoryTaken&) override { return true; }
  bool matches(didi::LinearAddress at, uint32_t count, const uint8_t* as_found) override {
    return std::memcmp(&memory_[at.value], as_found, count) == 0;
  }
  bool read(const didi::Run& run, uint8_t* into) override {
    std::memcpy(into, &memory_[run.at.value], run.count);
    return true;
  }
  bool prepare(const didi::Run (&)[didi::max_pieces]) override { return true; }
  bool write(const didi::Run (&runs)[didi::max_pieces]) override {
    copy(runs);
    why = "the write failed";
    return false;
  }
  bool put_back(const didi::Run (&runs)[didi::max_pieces]) override {
    copy(runs);
    return memory_ == before_;
  }
  const char* give_back() override { return nullptr; }

 private:
  void copy(const didi::Run (&runs)[didi::max_pieces]) {
    for (const didi::Run& run : runs) {
      if (run.count != 0) std::memcpy(&memory_[run.at.value], run.bytes, run.count);
    }
  }
  std::vector<uint8_t> memory_, before_;
};

TEST(SaveAcrossTheSegmentEnd, FailedWritePutsBackBothRuns) {
  std::vector<uint8_t> found = memory_with_the_file();
  didi::memory_view = found.data() + didi::view_start;  // as the locator found it
  const didi::FarAddress dest = {seg, data_ofs};
  EXPECT_EXIT(
      {
        FailingStore store(found, dest);
        didi::MemoryTaken taken(store, 0, didi::MemoryTaken::not_cut_short);
        didi::say_outcome(store, taken, didi::save(store, taken, dest, "TWENTY CHARACTERS OK"));
      },
      testing::ExitedWithCode(2),
      "^didi: memory: cannot save the example string: the write failed; the old bytes were "
      "put back\n$");
}

}  // namespace
