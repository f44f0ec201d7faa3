// Runs a program with given standard input and collects what it writes.
#pragma once
#include <string>
#include <vector>

namespace process {

struct Result {
  std::string out;
  std::string err;
  int status;  // exit status, or 128 + signal
};

Result run(const std::vector<std::string>& argv, const std::string& input,
           const std::vector<std::string>& environment = {});

// A fresh directory for one test, removed with its contents when it goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace process
