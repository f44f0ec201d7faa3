/*
 * Starts a program with its three standard streams on pipes, feeds and drains them in one poll
 * loop, then reaps it and reduces its wait status to one number. Beside that it gives tests a
 * scratch directory, whole-file reads and writes, and a read with a deadline. Failures to set up
 * or to write throw std::runtime_error, but a file that cannot be opened for reading gives an
 * empty string.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace process {
namespace {

// The result points into the strings themselves, so they must outlive it unchanged. The null at
// the end is how posix_spawn finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Feeds input and drains both outputs at once, so neither side can block.
void pump(int in, int out, int err, const std::string& input, Result& result) {
  size_t written = 0;
  // With nothing to send, the program sees end of input at once. A descriptor of -1 makes poll
  // skip that entry and leave its revents 0.
  if (input.empty()) close(in), in = -1;
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    poll(fds, 3, -1);
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // Tested against 0 rather than POLLIN, since a closed pipe may report only POLLHUP; the read
      // then returns 0 and the descriptor is retired.
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        (i == 0 ? out : err) = -1;
      }
    }
    if (fds[2].revents != 0) {
      ssize_t done = write(in, input.data() + written, input.size() - written);
      if (done > 0) written += static_cast<size_t>(done);
      // Closing is what tells the program that its input is over; a failed write, as when it has
      // already ended, drops the rest.
      if (done <= 0 || written == input.size()) close(in), in = -1;
    }
  }
  if (in >= 0) close(in);
}

}  // namespace

Result run(const std::vector<std::string>& argv, const std::string& input,
           const std::vector<std::string>& environment) {
  signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all its input
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the pipes' original descriptors out of the program, while the copies dup2
  // makes as 0, 1 and 2 stay open. A program that inherited the write end of its own input would
  // never see that input end.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> args = argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  pid_t pid;
  int failed = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(),
                           pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the program's ends before pump, or its own copies would keep the outputs
  // from ever reaching end of file.
  close(in[0]), close(out[1]), close(err[1]);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
  Result result{};
  pump(in[1], out[0], err[0], input, result);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by signal 9 gives 137, as a shell would report it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Under TMPDIR when it is set, as mkdtemp's callers take it.
TempDir::TempDir() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp") + "/didi-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  dir_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers both steps.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_while(int fd, std::string& output, const std::function<bool()>& more) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (more() && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    // Waiting 100 ms at a time lets more() and the deadline be tested again even while fd is
    // silent.
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  return output;
}

}  // namespace process
