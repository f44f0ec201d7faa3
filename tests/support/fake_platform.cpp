/*
 * Replaces the console, memory and exit that the core calls, keeping their state in globals. A
 * test calls set_memory, then run, and then memory to see what _fstrcpy wrote.
 */
#include "fake_platform.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "console.h"

namespace fake {
namespace {

std::vector<uint8_t> bytes;  // the memory the test gave, from linear 0 on
size_t size;
std::vector<uint8_t> view;  // what the core reads: the stretch it can reach
std::string keys;
size_t next_key;
std::string output;
std::jmp_buf on_exit;

}  // namespace

void set_memory(const std::vector<uint8_t>& new_bytes) {
  size = new_bytes.size();
  bytes = new_bytes;
  // The view is a copy made here, so later writes to bytes do not show in it.
  view.assign(didi::view_bytes, 0xFF);
  if (size > didi::view_start) {
    std::copy_n(new_bytes.begin() + didi::view_start,
                std::min<size_t>(size - didi::view_start, didi::view_bytes), view.begin());
  }
  didi::memory_view = view.data();
}

std::vector<uint8_t> memory() {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + size);
}

Run run(const std::string& new_keys, const std::function<void()>& body) {
  keys = new_keys;
  next_key = 0;
  output.clear();
  // setjmp gives 0 at first and a nonzero value after didi::exit. That is why exit passes status +
  // 1: exit(0) arrives as 1 and is turned back into 0 below.
  int status = setjmp(on_exit);
  if (status == 0) {
    body();
    return Run{output, -1, next_key};
  }
  return Run{output, status - 1, next_key};
}

}  // namespace fake

namespace didi {

void clrscr() {
  fake::output += fake::clear;
}

uint16_t getch() {
  if (fake::next_key >= fake::keys.size()) return end_of_input;
  return static_cast<uint8_t>(fake::keys[fake::next_key++]);
}

void input_ended() {
  fake::output += "<input ended>";
  didi::exit(2);
}

void write_out(const char* bytes, uint16_t count) {
  fake::output.append(bytes, count);
}

void exit(int16_t status) {
  std::longjmp(fake::on_exit, status + 1);
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  size_t count = std::strlen(text) + 1;
  for (size_t i = 0; i < count; ++i) {
    // The offset wraps inside its segment: after 0x1000:0xFFFF, linear 0x1FFFF, the next byte goes
    // to 0x10000.
    uint32_t linear = uint32_t{dest.seg} * 16 + static_cast<uint16_t>(dest.ofs + i);
    if (linear >= fake::size) std::abort();  // past the memory the test gave
    fake::bytes[linear] = static_cast<uint8_t>(text[i]);
  }
  return dest;
}

}  // namespace didi
