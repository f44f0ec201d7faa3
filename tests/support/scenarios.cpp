/*
 * Holds the table of whole runs and derives from each row the memory before and after it. A row
 * pairs a key script with the exact output, the exit status and the writes expected, and its
 * output is put together from the shared prompts. image_before lays the row's files in zeroed
 * memory, and image_after applies the row's writes to that same image, so a byte changed without
 * being listed shows up as a difference.
 */
#include "scenarios.h"

#include "hello_file.h"
#include "keypad_keys.h"

namespace scenarios {
namespace {

using keypad::enter;
using keypad::shift;

std::string saved(const std::string& text) {
  return string_prompt + text + "\r\nDone.\r\n";
}

// The NUL is added as a string of its own, because a literal "\0" would convert to an empty
// string. "HI" becomes three bytes.
std::string with_nul(const std::string& text) {
  return text + std::string(1, '\0');
}

// Addresses in the expected output are decimal: this file's 7264:98 is 0x1C60:0x62, linear
// 0x1C662, which is 18 bytes past its name at 0x1C650.
const image::MemoryFile& hello = hello_image::file;
// Shown as 7263:34, that is 0x1C5F0 + 34 = 0x1C612: one segment lower than the name's own address
// divided by 16.
const image::MemoryFile at_window{0x1C600, 300, "DATA"};
const image::MemoryFile lower{0x1D123, 512, "log"};
const image::MemoryFile big{0x1C911, 65000, "BIG"};
const image::MemoryFile full_name{0x1C700, 120, "ABCDEFGH"};

// A run on the HELLO file that is refused: status 1, nothing written.
Scenario refusal(const char* name, const std::string& keys, const std::string& output) {
  return Scenario{name, {hello}, keys, output, 1, {}};
}

// In names and strings some digits stand for letters: 9 gives O, 4 gives P, 7 gives M and 0 gives
// Z, while the point gives a space. So "HELL9" is echoed as HELLO. Shift turns to lower case and
// back, and each entry starts in upper case again, which is why the "log" row presses it anew
// before "HI".
std::vector<Scenario> make_all() {
  // Exactly 40 characters, which end the string entry without Enter; the "x" after them answers
  // the last key wait.
  const std::string forty = "ABCDEFGHIJKLSTXYABCDEFGHIJKLSTXYABCDEFGH";
  // A name ends by itself at 8 characters and a size at 5, so the Enter after "120.5" already ends
  // an empty string. Sizes wrap at 65536: 99999 becomes 34463, and 65536 becomes 0, which is too
  // small. When keys run out inside an entry the status is 2 and nothing is written; at a closing
  // key wait the outcome is already settled, so it stays 1 after a refusal and 0 after a save.
  return {
      {"saves a string",
       {hello},
       "HELL9" + enter + "200" + enter + "HI" + enter + "x",
       asked("HELLO", "200") + address(7264, 98) + saved("HI"),
       0,
       {{hello.data_start(), with_nul("HI")}}},
      {"name at a window start",
       {at_window},
       "DATA" + enter + "300" + enter + "A.B" + enter + "x",
       asked("DATA", "300") + address(7263, 34) + saved("A B"),
       0,
       {{at_window.data_start(), with_nul("A B")}}},
      {"lower-case name and text",
       {lower},
       shift + "L9G" + enter + "512" + enter + shift + "HI" + shift + "7" + enter + "x",
       asked("log", "512") + address(0x1CE0, 0x323 + didi::format::data_offset) + saved("hiM"),
       0,
       {{lower.data_start(), with_nul("hiM")}}},
      {"large block warns",
       {big},
       "BIG" + enter + "65000" + "9K" + enter + "x",
       asked("BIG", "65000") + "Address modif may fail.\r\n" +
           address(0x1C90, 0x11 + didi::format::data_offset) + saved("OK"),
       0,
       {{big.data_start(), with_nul("OK")}}},
      {"size 99999 finds a block of 34463",
       {{0x1E000, 34463, "ZDD"}},
       "0DD" + enter + "99999" + "0" + enter + "x",
       asked("ZDD", "99999") + address(0x1DE0, 0x200 + didi::format::data_offset) + saved("Z"),
       0,
       {{0x1E000 + didi::format::data_offset, with_nul("Z")}}},
      {"size with a fraction",
       {{hello.name_at, 120, hello.name}},
       "HELL9" + enter + "120.5" + enter + "x",
       asked("HELLO", "120.5") + address(7264, 98) + saved(""),
       0,
       {{hello.data_start(), with_nul("")}}},
      {"eight characters end the name",
       {full_name},
       "ABCDEFGH120" + enter + forty + "x",
       asked("ABCDEFGH", "120") + address(0x1C60, 0x100 + didi::format::data_offset) + saved(forty),
       0,
       {{full_name.data_start(), with_nul(forty)}}},
      refusal("size too small", "HELL9" + enter + "99" + enter + "x",
              asked("HELLO", "99") + "Bad file size!\r\n"),
      refusal("no size", "HELL9" + enter + enter + "x", asked("HELLO", "") + "Bad file size!\r\n"),
      refusal("size 65536 is 0", "HELL9" + enter + "65536" + "x",
              asked("HELLO", "65536") + "Bad file size!\r\n"),
      refusal("name not found", "HEL4" + enter + "200" + enter + "x",
              asked("HELP", "200") + "File not found.\r\n"),
      refusal("empty name", enter + "200" + enter + "x", asked("", "200") + "File not found.\r\n"),
      refusal("size does not match", "HELL9" + enter + "201" + enter + "x",
              asked("HELLO", "201") + "File size doesn't match.\r\n"),
      refusal("refusal waits for an extended key", "HELL9" + enter + "99" + enter + enter,
              asked("HELLO", "99") + "Bad file size!\r\n"),
      {"ctrl-c is a key like any other",
       {hello},
       "HE\x03LL9" + enter + "200" + enter + "HI" + enter + "\x03",
       asked("HELLO", "200") + address(7264, 98) + saved("HI"),
       0,
       {{hello.data_start(), with_nul("HI")}}},
      {"no keys at all", {hello}, "", banner + name_prompt, 2, {}, true},
      {"input ends in the name", {hello}, "HEL", banner + name_prompt + "HEL", 2, {}, true},
      {"input ends in the string",
       {hello},
       "HELL9" + enter + "200" + enter + "HI",
       asked("HELLO", "200") + address(7264, 98) + string_prompt + "HI",
       2,
       {},
       true},
      {"input ends at the key wait after a refusal",
       {hello},
       "HELL9" + enter + "99" + enter,
       asked("HELLO", "99") + "Bad file size!\r\n",
       1,
       {},
       true},
      {"input ends at the last key wait",
       {hello},
       "HELL9" + enter + "200" + enter + enter,
       asked("HELLO", "200") + address(7264, 98) + saved(""),
       0,
       {{hello.data_start(), with_nul("")}},
       true},
  };
}

}  // namespace

// Takes the name as echoed, not as typed: HELLO for the keys "HELL9".
std::string asked(const std::string& name, const std::string& size) {
  return banner + name_prompt + name + "\r\n" + size_prompt + size + "\r\n";
}

std::string address(unsigned seg, unsigned ofs) {
  return "File Address:\r\nSegm:" + std::to_string(seg) + "\r\nOfs :" + std::to_string(ofs) +
         "\r\n";
}

image::Bytes image_before(const Scenario& scenario) {
  image::Bytes bytes(image_size, 0);
  for (const auto& file : scenario.files) image::lay_memory_file(bytes, file);
  return bytes;
}

image::Bytes image_after(const Scenario& scenario) {
  image::Bytes bytes = image_before(scenario);
  for (const auto& write : scenario.writes) {
    // Nothing checks the range here: at plus the length of the bytes must stay within image_size.
    std::copy(write.bytes.begin(), write.bytes.end(), bytes.begin() + write.at);
  }
  return bytes;
}

const std::vector<Scenario>& all() {
  // Built once, at the first call, so indexes and references into the table stay good for the
  // whole run.
  static const std::vector<Scenario> scenarios = make_all();
  return scenarios;
}

std::string identifier(const char* text) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values. Names that differ only in
  // punctuation come out alike ("a-b" and "a b" are both a_b), so rows need names that still
  // differ afterwards.
  for (; *text != 0; ++text) name += std::isalnum(static_cast<unsigned char>(*text)) ? *text : '_';
  return name;
}

}  // namespace scenarios
