// Whole runs of the program: keys in, standard output, exit status and the
// memory written, the same on every platform.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "layout.h"

namespace scenarios {

// Memory images of the scenarios hold this many bytes: everything a block
// found in the scan can reach.
constexpr uint32_t image_size = 0x40000;

struct Write {
  uint32_t at;  // linear address
  std::string bytes;
};

struct Scenario {
  const char* name;
  std::vector<image::MemoryFile> files;
  std::string keys;
  std::string output;
  int status;
  std::vector<Write> writes;  // every byte of memory the run changes
  bool keys_run_out = false;  // the program waits for more keys than there are
};

// How a test report names a scenario.
inline void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

// What the program shows, as piped output holds it: the banner and the
// prompts, the output up to and including the size entry, and the address.
// Inline, so that the tests' own constants made of them come after them.
inline const std::string banner =
    "DIDI Example.\r\nThis programs saves\r\ndata to specifed\r\nBASIC program.\r\nTamblevin";
inline const std::string name_prompt = "Enter file name:\r\n";
inline const std::string size_prompt = "Enter file size,\r\nmin 100 bytes.\r\n";
inline const std::string string_prompt = "Enter example string to save:\r\n";
std::string asked(const std::string& name, const std::string& size);
std::string address(unsigned seg, unsigned ofs);

// The scenario's memory before the run.
image::Bytes image_before(const Scenario& scenario);

// What memory must hold after the run.
image::Bytes image_after(const Scenario& scenario);

const std::vector<Scenario>& all();

// A name fit for a file or a test: letters, digits and underscores.
std::string identifier(const char* text);

}  // namespace scenarios
