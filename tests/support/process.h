// Runs a program with given standard input and collects what it writes.
#pragma once
#include <functional>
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

// Reads what fd gives into output while more() is true, for 5 s at most
// (and not past the end of what it gives); the output so far.
std::string read_while(int fd, std::string& output, const std::function<bool()>& more);

}  // namespace process
