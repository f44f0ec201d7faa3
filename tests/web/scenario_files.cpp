// Writes the scenario table for the page's tests, which are Python: for
// each scenario its memory image before the run and its keys, and an index.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "scenarios.h"

namespace {

void write_file(const std::filesystem::path& path, const char* bytes, size_t count) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes, static_cast<std::streamsize>(count));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// JSON's string: the table's names are printable ASCII.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: scenario_files FOLDER\n";
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::string index = "[\n";
  const auto& all = scenarios::all();
  for (size_t i = 0; i < all.size(); ++i) {
    const scenarios::Scenario& s = all[i];
    std::string stem = scenarios::identifier(s.name);
    image::Bytes before = scenarios::image_before(s);
    write_file(folder / (stem + ".img"), reinterpret_cast<const char*>(before.data()),
               before.size());
    write_file(folder / (stem + ".keys"), s.keys.data(), s.keys.size());
    index += "  {\"name\": " + json_string(s.name) + ", \"stem\": " + json_string(stem) +
             ", \"keys_run_out\": " + (s.keys_run_out ? "true" : "false") + "}";
    index += i + 1 < all.size() ? ",\n" : "\n";
  }
  index += "]\n";
  write_file(folder / "index.json", index.data(), index.size());
  return 0;
}
