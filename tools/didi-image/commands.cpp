/*
 * Looks a subcommand up in one table, checks the command line against its entry, runs it and turns
 * whatever it throws into an exit status. The whole run is guarded, so the helpers refuse by
 * throwing and the commands need not test their results. One command makes an image; another lays
 * a memory file in a copy of the bytes and writes it only once the copy passes. The other two just
 * read, and get their bytes through one function, from an image or a running machine. The help
 * text is built from the same table.
 */
#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "command_failure.h"
#include "image_file.h"
#include "layout.h"
#include "live_memory.h"
#include "locate.h"
#include "new_image.h"

namespace {

using image::Bytes;
using image::hex;
using image::MemoryFile;
using image::quoted;

std::string name_rule() {
  return "a name has 1 to " + std::to_string(image::max_name) + " bytes";
}

std::string size_rule() {
  return "a size is a number from " + std::to_string(image::min_size) + " to " +
         std::to_string(image::max_size);
}

// Names the first stray option in the fixed order below, whatever their order on the command line:
// list with both --force and --size is refused for --size.
void only_options(const Invocation& invocation, Accepted accepted, const char* command) {
  const char* stray = invocation.size && !accepted.size     ? "--size"
                      : invocation.at && !accepted.at       ? "--at"
                      : invocation.force && !accepted.force ? "--force"
                      : invocation.hex && !accepted.hex     ? "--hex"
                      : invocation.gdb && !accepted.gdb     ? "--gdb"
                                                            : nullptr;
  if (stray != nullptr) {
    refuse(std::string("option '") + stray + "' does not go with " + command);
  }
}

// The commands index operands without testing how many there are, so this has to pass before one
// runs. With count 2 and three given, the message names operands[2], the first one too many.
void operands(const Invocation& invocation, size_t count, const char* usage) {
  size_t given = invocation.operands.size();
  if (given == count) return;
  std::string what =
      given < count ? "missing operand" : "extra operand '" + invocation.operands[count] + "'";
  refuse(what + "\nUsage: didi-image " + usage);
}

// Takes the highest block end, so the order of files does not matter and gaps between them are not
// filled. Without files it is the start of the window. The result can lie past the window;
// new_file tests that.
uint32_t default_place(const std::vector<MemoryFile>& files) {
  uint32_t at = image::scan_start;
  // The next block starts where the last ends; its name after its header.
  for (const auto& file : files) at = std::max(at, file.block_end() + didi::format::header_bytes);
  return at;
}

void check_room(const ImageFile& image, const std::vector<MemoryFile>& files,
                const MemoryFile& file) {
  // This comes first because --at may name a far address: name_at is bounded before block_start
  // and block_end, unsigned values derived from it, are relied on.
  if (file.name_at < image::scan_start || file.name_at >= image::scan_end) {
    refuse("the name must start in the scan window " + hex(image::scan_start) + ".." +
           hex(image::scan_end - 1) + ", not at " + hex(file.name_at));
  }
  if (file.block_end() > image.size()) {
    refuse("the block " + hex(file.block_start()) + ".." + hex(file.block_end() - 1) +
           " does not fit in the image of " + std::to_string(image.size()) + " bytes");
  }
  for (const auto& other : files) {
    // Block ends are exclusive, so neighbours may touch: for a new block 200 to 300 beside an old
    // one 100 to 200, 200 < 200 is false and nothing is refused.
    if (file.block_start() < other.block_end() && other.block_start() < file.block_end()) {
      refuse("the block would overlap the memory file " + quoted(other.name) + " at " +
             hex(other.block_start()) + ".." + hex(other.block_end() - 1));
    }
  }
}

MemoryFile new_file(const Invocation& invocation, const std::vector<MemoryFile>& files) {
  const std::string& name = invocation.operands[1];
  // The length is counted in bytes, not characters.
  if (name.empty() || name.size() > image::max_name || name.find('\0') != std::string::npos) {
    refuse(name_rule());
  }
  auto size = image::parse_number(invocation.operands[2]);
  // The size is that of the whole block, header included, not of the data area alone.
  if (!size || *size < image::min_size || *size > image::max_size) {
    refuse(size_rule());
  }
  uint32_t at = default_place(files);
  if (invocation.at) {
    auto parsed_at = image::parse_address(*invocation.at);
    if (!parsed_at) {
      refuse("bad address '" + *invocation.at +
             "': give a linear address in decimal or 0x hex, or SEG:OFS, each part in "
             "decimal or 0x hex");
    }
    at = *parsed_at;
  } else if (at >= image::scan_end) {
    // Only the default place is tested here; an address from --at gets its window test in
    // check_room.
    refuse(
        "the scan window has no room after its last memory file; --at ADDRESS "
        "places one where there is");
  }
  return MemoryFile{at, *size, name};
}

void warn_untypable(const MemoryFile& file) {
  // Only a warning: the file is still added.
  if (!image::typable_on_keypad(file.name)) {
    say("", "warning: " + quoted(file.name) + " cannot be typed on the keypad");
  }
}

// The memory files that didi opened before the change and does not after it.
void warn_hidden(const Bytes& before, const Bytes& after, const MemoryFile& added) {
  auto files = image::find_memory_files(after);
  for (const auto& file : files) {
    // A file that did not open before the change is passed over, since the added one is not to
    // blame for it.
    if (file.name_at == added.name_at || verdict_of(before, file).kind != Verdict::opens) continue;
    Verdict now = verdict_of(after, file);
    if (now.kind == Verdict::opens) continue;
    say("", "warning: didi no longer opens " + quoted(file.name), why_not(now, files));
  }
}

void print_hex(const Bytes& bytes, const MemoryFile& file) {
  // Rows count from the start of the data, not from multiples of 16. Twenty bytes at 0x1003 give a
  // full row at 0x1003 and one of four bytes at 0x1013; the inner loop's second test ends the
  // short row.
  for (uint32_t row = file.data_start(); row < file.data_end(); row += 16) {
    std::printf("%s ", hex(row).c_str());
    for (uint32_t at = row; at < row + 16 && at < file.data_end(); ++at) {
      std::printf(" %02X", bytes[at]);
    }
    std::printf("\n");
  }
}

// The status of body; a failure it throws is said, and fails the command.
template <typename Body>
int guarded(Body body) {
  // Failure does not derive from std::exception, so it needs its own handler. A status that body
  // returns, such as status_not_found, passes through unchanged.
  try {
    return body();
  } catch (const Failure& failure) {
    say(failure.object, failure.what, failure.reason);
  } catch (const std::exception& error) {
    say("", error.what());
  }
  return status_failed;
}

int command_new(const Invocation& invocation) {
  uint64_t size = default_image_size;
  if (invocation.size) {
    auto value = image::parse_number(*invocation.size);
    if (!value) {
      refuse("bad size '" + *invocation.size + "': give the bytes in decimal or 0x hex, 0 to " +
             std::to_string(UINT32_MAX));
    }
    size = *value;
  }
  // The smallest memory file at the start of the scan window ends here.
  const uint64_t least = image::scan_start - didi::format::header_bytes + image::min_size;
  // An image of exactly the least size is accepted.
  if (size < least) {
    refuse("an image of " + std::to_string(size) + " bytes cannot hold a memory file: it takes " +
           "at least " + hex(static_cast<uint32_t>(least)) + " (" + std::to_string(least) +
           ") bytes");
  }
  make_image(invocation.operands[0], size, invocation.force);
  return status_ok;
}

// Lays a memory file if didi will open it, warning of files it then hides.
int command_add(const Invocation& invocation) {
  // Opening for change takes an exclusive lock that is held until image goes out of scope, so the
  // files found here are still the ones there at the write.
  ImageFile image(invocation.operands[0], ImageFile::Access::change);
  auto files = image::find_memory_files(image.bytes());
  MemoryFile file = new_file(invocation, files);
  check_room(image, files, file);
  // The file is laid in this copy first, so a refusal below leaves the image untouched.
  Bytes after = image.bytes();
  image::lay_memory_file(after, file);
  Verdict verdict = verdict_of(after, file);
  if (verdict.kind != Verdict::opens) {
    refuse("didi would not open " + quoted(file.name) + ": " +
           why_not(verdict, image::find_memory_files(after)) + "; nothing was written");
  }
  warn_untypable(file);
  // This has to run before the write, which also updates image.bytes(): afterwards both arguments
  // would hold the new file and no difference would show.
  warn_hidden(image.bytes(), after, file);
  // Only the new block is written, not the whole copy. check_room has made sure that it lies
  // inside the image.
  image.write(file.block_start(), &after[file.block_start()], file.size);
  std::printf("%s: %u bytes, name at %s, block %s..%s\n", quoted(file.name).c_str(), file.size,
              hex(file.name_at).c_str(), hex(file.block_start()).c_str(),
              hex(file.block_end() - 1).c_str());
  return status_ok;
}

// What list and show read: the image, or the running machine.
Bytes memory_of(const Invocation& invocation) {
  // Here operands[0] is the machine too, put there by run_command, so it must not be opened as a
  // file.
  if (invocation.gdb) return live_memory(*invocation.gdb);
  ImageFile image(invocation.operands[0], ImageFile::Access::read);
  return image.bytes();
}

int command_list(const Invocation& invocation) {
  const Bytes bytes = memory_of(invocation);
  auto files = image::find_memory_files(bytes);
  // Finding nothing is a success for list, while show returns status_not_found for a name it
  // cannot find.
  if (files.empty()) {
    std::printf("no memory files: none has its name in the scan window %s..%s\n",
                hex(image::scan_start).c_str(), hex(image::scan_end - 1).c_str());
    return status_ok;
  }
  std::printf("%-10s %5s  %-7s  %-6s %-5s %s\n", "NAME", "SIZE", "BLOCK", "SEGM", "OFS",
              "TEXT  (SEGM and OFS in decimal, as didi shows them)");
  for (const auto& file : files) {
    Verdict verdict = verdict_of(bytes, file);
    // The segment and offset are taken from the verdict only if didi opens the file; otherwise
    // both columns show a dash.
    bool opens = verdict.kind == Verdict::opens;
    std::string seg = opens ? std::to_string(verdict.found.seg) : "-";
    std::string ofs = opens ? std::to_string(verdict.found.ofs) : "-";
    std::string note = listing_note(verdict, files);
    if (!note.empty()) note = "  (" + note + ")";
    std::printf("%-10s %5u  %-7s  %-6s %-5s %s%s\n", quoted(file.name).c_str(), file.size,
                hex(file.block_start()).c_str(), seg.c_str(), ofs.c_str(),
                quoted(image::data_text(bytes, file)).c_str(), note.c_str());
  }
  return status_ok;
}

int command_show(const Invocation& invocation) {
  const Bytes bytes = memory_of(invocation);
  for (const auto& file : image::find_memory_files(bytes)) {
    // If several files share the name, the first one found is shown and the rest are ignored.
    if (file.name != invocation.operands[1]) continue;
    if (invocation.hex) {
      print_hex(bytes, file);
    } else {
      std::printf("%s\n", image::escaped(image::data_text(bytes, file)).c_str());
    }
    return status_ok;
  }
  say("", "no memory file named " + quoted(invocation.operands[1]));
  return status_not_found;
}

// Each command, what it takes, whether its output only reports a change
// already made, and its line of the help.
const Command commands[] = {
    {"new",
     command_new,
     true,
     {.size = true, .force = true},
     1,
     "new IMAGE [--size BYTES] [--force]",
     "make an image of zeros (1 MiB by default)"},
    {"add",
     command_add,
     true,
     {.at = true},
     3,
     "add IMAGE NAME SIZE [--at ADDRESS]",
     "lay a memory file of SIZE bytes (" + std::to_string(image::min_size) + ".." +
         std::to_string(image::max_size) +
         ");\nADDRESS (decimal, 0x hex or SEG:OFS) is where\nthe name begins, by default "
         "after the last file"},
    {"list",
     command_list,
     false,
     {.gdb = true},
     1,
     "list IMAGE",
     "the memory files, where didi shows their data"},
    {"show",
     command_show,
     false,
     {.hex = true, .gdb = true},
     2,
     "show IMAGE NAME [--hex]",
     "the data area of one memory file"}};

}  // namespace

const Command* find_command(const std::string& name) {
  // The name has to match in full. The pointer leads into the static table, so it stays good and
  // the caller does not free it.
  for (const Command& command : commands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int run_command(const Command& command, const Invocation& invocation) {
  return guarded([&] {
    // Options are checked before --gdb is turned into an operand, so a command that does not take
    // it is refused for the option and not for its operand count.
    only_options(invocation, command.accepted, command.name);
    // With --gdb the machine stands where IMAGE would: the operands after it
    // keep their places.
    Invocation given = invocation;
    // With --gdb, show is given only NAME; after the insertion NAME is operands[1], as it is with
    // an image, and the count of 2 holds for both forms.
    if (given.gdb) given.operands.insert(given.operands.begin(), *given.gdb);
    operands(given, command.operand_count, command.usage.c_str());
    return command.run(given);
  });
}

std::string command_help() {
  const size_t column = 39;  // where the descriptions start
  std::string help;
  for (const Command& command : commands) {
    std::string line = "  " + command.usage;
    // This pads or cuts to the column. The longest synopses have 34 characters, 36 with the
    // indent, which leaves three blanks; one of more than 37 would lose its end.
    line.resize(column, ' ');
    for (char c : command.summary) {
      line += c;
      if (c == '\n') line += std::string(column, ' ');
    }
    help += line + "\n";
  }
  return help;
}

std::string command_names() {
  std::string names;
  const size_t count = std::size(commands);
  for (size_t i = 0; i < count; ++i) {
    // The four entries give "new, add, list or show". The first is tested before the last, so a
    // lone entry would get no separator.
    names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
    names += commands[i].name;
  }
  return names;
}
