#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "layout.h"
#include "locate.h"

namespace {

using image::Bytes;
using image::MemoryFile;

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits args into positional words and --options (with or without a value).
struct Parsed {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> options;
};

Parsed parse(const Args& args, const std::vector<std::string>& with_value) {
  Parsed parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      parsed.words.push_back(arg);
      continue;
    }
    bool takes_value = std::find(with_value.begin(), with_value.end(), arg) != with_value.end();
    if (takes_value && i + 1 == args.size()) throw UsageError(arg + " needs a value");
    parsed.options.emplace_back(arg, takes_value ? args[++i] : "");
  }
  return parsed;
}

const std::string* option(const Parsed& parsed, const std::string& name) {
  for (const auto& [key, value] : parsed.options) {
    if (key == name) return &value;
  }
  return nullptr;
}

void only_options(const Parsed& parsed, const std::vector<std::string>& known) {
  for (const auto& entry : parsed.options) {
    if (std::find(known.begin(), known.end(), entry.first) == known.end()) {
      throw UsageError("unknown option " + entry.first);
    }
  }
}

void words(const Parsed& parsed, size_t count, const char* usage) {
  if (parsed.words.size() != count) throw UsageError(std::string("usage: didi-image ") + usage);
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05X", value);
  return text;
}

void write_block(const std::string& path, const Bytes& bytes, const MemoryFile& file) {
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(file.block_start());
  out.write(reinterpret_cast<const char*>(&bytes[file.block_start()]), file.size);
  out.flush();
  if (!out) throw std::runtime_error(path + ": cannot write the memory file");
}

uint32_t default_place(const std::vector<MemoryFile>& files) {
  uint32_t at = image::window_start;
  for (const auto& file : files) at = std::max(at, file.block_end() + 3);
  return at;
}

void check_room(const Bytes& bytes, const std::vector<MemoryFile>& files, const MemoryFile& file) {
  if (file.name_at < image::window_start || file.name_at >= image::window_end) {
    throw UsageError("the name must start in the scan window " + hex(image::window_start) + ".." +
                     hex(image::window_end - 1) + ", not at " + hex(file.name_at));
  }
  if (file.block_end() > bytes.size()) {
    throw UsageError("the block " + hex(file.block_start()) + ".." + hex(file.block_end() - 1) +
                     " does not fit in the image of " + std::to_string(bytes.size()) + " bytes");
  }
  for (const auto& other : files) {
    if (file.block_start() < other.block_end() && other.block_start() < file.block_end()) {
      throw UsageError("the block would overlap the memory file " + other.name + " at " +
                       hex(other.block_start()) + ".." + hex(other.block_end() - 1));
    }
  }
}

MemoryFile new_file(const Parsed& parsed, const std::vector<MemoryFile>& files) {
  const std::string& name = parsed.words[1];
  if (name.empty() || name.size() > image::max_name || name.find('\0') != std::string::npos) {
    throw UsageError("a name has 1 to 8 bytes");
  }
  auto size = image::parse_number(parsed.words[2]);
  if (!size || *size < image::min_size || *size > image::max_size) {
    throw UsageError("a size is a number from 100 to 65535");
  }
  uint32_t at = default_place(files);
  if (const std::string* text = option(parsed, "--at")) {
    auto parsed_at = image::parse_address(*text);
    if (!parsed_at) throw UsageError("bad address " + *text);
    at = *parsed_at;
  }
  return MemoryFile{at, *size, name};
}

void warn_unreachable(const Bytes& bytes, const MemoryFile& file) {
  if (!image::typable_on_keypad(file.name)) {
    std::fprintf(stderr, "didi-image: warning: \"%s\" cannot be typed on the keypad\n",
                 image::escaped(file.name).c_str());
  }
  uint32_t first = 0;
  if (first_occurrence(bytes, file.name, &first) && first != file.name_at) {
    std::fprintf(stderr, "didi-image: warning: didi meets \"%s\" first at %s, before this file\n",
                 image::escaped(file.name).c_str(), hex(first).c_str());
  }
}

std::string text_of(const Bytes& bytes, const MemoryFile& file) {
  std::string text;
  for (uint32_t at = file.data_start(); at < file.data_end() && bytes[at] != 0; ++at) {
    text += static_cast<char>(bytes[at]);
  }
  return text;
}

void print_hex(const Bytes& bytes, const MemoryFile& file) {
  for (uint32_t row = file.data_start(); row < file.data_end(); row += 16) {
    std::printf("%s ", hex(row).c_str());
    for (uint32_t at = row; at < row + 16 && at < file.data_end(); ++at) {
      std::printf(" %02X", bytes[at]);
    }
    std::printf("\n");
  }
}

template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const UsageError& error) {
    std::fprintf(stderr, "didi-image: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "didi-image: %s\n", error.what());
  }
  return status_usage;
}

}  // namespace

int command_new(const Args& args) {
  return guarded([&] {
    Parsed parsed = parse(args, {"--size"});
    only_options(parsed, {"--size", "--force"});
    words(parsed, 1, "new IMAGE [--size BYTES] [--force]");
    uint32_t size = 1u << 20;
    if (const std::string* text = option(parsed, "--size")) {
      auto value = image::parse_number(*text);
      if (!value) throw UsageError("bad size " + *text);
      size = *value;
    }
    const std::string& path = parsed.words[0];
    if (!option(parsed, "--force") && std::ifstream(path)) {
      throw UsageError(path + " exists; add --force to replace it");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes zeros(64 * 1024);
    for (uint32_t left = size; left > 0 && out;) {
      uint32_t part = std::min<uint32_t>(left, static_cast<uint32_t>(zeros.size()));
      out.write(reinterpret_cast<const char*>(zeros.data()), part);
      left -= part;
    }
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the image");
    return status_ok;
  });
}

int command_add(const Args& args) {
  return guarded([&] {
    Parsed parsed = parse(args, {"--at"});
    only_options(parsed, {"--at"});
    words(parsed, 3, "add IMAGE NAME SIZE [--at ADDRESS]");
    const std::string& path = parsed.words[0];
    Bytes bytes = image::read_image(path);
    auto files = image::find_memory_files(bytes);
    MemoryFile file = new_file(parsed, files);
    check_room(bytes, files, file);
    image::lay_memory_file(bytes, file);
    warn_unreachable(bytes, file);
    write_block(path, bytes, file);
    std::printf("%s: %u bytes, name at %s, block %s..%s\n", file.name.c_str(), file.size,
                hex(file.name_at).c_str(), hex(file.block_start()).c_str(),
                hex(file.block_end() - 1).c_str());
    return status_ok;
  });
}

int command_list(const Args& args) {
  return guarded([&] {
    Parsed parsed = parse(args, {});
    only_options(parsed, {});
    words(parsed, 1, "list IMAGE");
    Bytes bytes = image::read_image(parsed.words[0]);
    std::printf("%-10s %5s  %-7s  %-6s %-5s %s\n", "NAME", "SIZE", "BLOCK", "SEGM", "OFS", "TEXT");
    for (const auto& file : image::find_memory_files(bytes)) {
      Located found = locate(bytes, file.name, static_cast<uint16_t>(file.size));
      bool reached = found.result == 0 && found.linear == file.data_start();
      std::string name = image::escaped(file.name).insert(0, 1, '"').append(1, '"');
      std::string seg = reached ? std::to_string(found.seg) : "-";
      std::string ofs = reached ? std::to_string(found.ofs) : "-";
      std::printf("%-10s %5u  %-7s  %-6s %-5s \"%s\"%s\n", name.c_str(), file.size,
                  hex(file.block_start()).c_str(), seg.c_str(), ofs.c_str(),
                  image::escaped(text_of(bytes, file)).c_str(),
                  !reached         ? "  (didi meets the name earlier)"
                  : found.may_fail ? "  (didi warns: address modif may fail)"
                                   : "");
    }
    return status_ok;
  });
}

int command_show(const Args& args) {
  return guarded([&] {
    Parsed parsed = parse(args, {});
    only_options(parsed, {"--hex"});
    words(parsed, 2, "show IMAGE NAME [--hex]");
    Bytes bytes = image::read_image(parsed.words[0]);
    for (const auto& file : image::find_memory_files(bytes)) {
      if (file.name != parsed.words[1]) continue;
      if (option(parsed, "--hex")) {
        print_hex(bytes, file);
      } else {
        std::printf("%s\n", image::escaped(text_of(bytes, file)).c_str());
      }
      return status_ok;
    }
    std::fprintf(stderr, "didi-image: no memory file named \"%s\"\n",
                 image::escaped(parsed.words[1]).c_str());
    return status_not_found;
  });
}
