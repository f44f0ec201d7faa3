// The locator over the whole scan window, beside memmem over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "didi.h"
#include "layout.h"
#include "memory_view.h"

namespace {

constexpr uint32_t memory_size = didi::format::reach_start + didi::format::reach_bytes;

struct Memory {
  image::Bytes bytes;
  std::string name;
  uint16_t size;
};

image::Bytes memory_view;

void use(const Memory& m) {
  memory_view = image::memory_view_of(m.bytes, didi::view_start, didi::view_bytes);
  didi::memory_view = memory_view.data();
}

// A memory file whose name starts in the last 256 bytes of the window.
Memory name_at_end() {
  Memory m{image::Bytes(memory_size, 0), "HELLO", 100};
  image::lay_memory_file(m.bytes, {image::scan_end - 0x100, 100, "HELLO"});
  return m;
}

// Text everywhere, but never the name.
Memory miss() {
  Memory m{image::Bytes(memory_size), "NOPE", 100};
  for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = "BASIC program text "[i % 19];
  return m;
}

// Seven of the name's eight bytes at every eighth byte, the name at the end.
Memory near_matches() {
  Memory m{image::Bytes(memory_size), "ABCDEFGH", 100};
  for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = "ABCDEFG-"[i % 8];
  image::lay_memory_file(m.bytes, {image::scan_end - 0x100, 100, "ABCDEFGH"});
  return m;
}

void locate(benchmark::State& state, Memory (*make)()) {
  Memory m = make();
  use(m);
  for (auto _ : state) {
    uint16_t seg, ofs;
    benchmark::DoNotOptimize(didi::open_file(m.name.c_str(), m.size, &seg, &ofs));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (image::scan_end - image::scan_start));
}

void reference(benchmark::State& state, Memory (*make)()) {
  Memory m = make();
  const uint8_t* window = m.bytes.data() + image::scan_start;
  size_t span = image::scan_end - image::scan_start + m.name.size() - 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(window, span, m.name.data(), m.name.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (image::scan_end - image::scan_start));
}

}  // namespace

BENCHMARK_CAPTURE(locate, name_at_end, name_at_end);
BENCHMARK_CAPTURE(reference, name_at_end, name_at_end);
BENCHMARK_CAPTURE(locate, miss, miss);
BENCHMARK_CAPTURE(reference, miss, miss);
BENCHMARK_CAPTURE(locate, near_matches, near_matches);
BENCHMARK_CAPTURE(reference, near_matches, near_matches);

BENCHMARK_MAIN();
