/*
 * Runs didi at the end of a shell pipeline that paces its keys, while a second thread waits for
 * the process id and acts on it during the pause.
 */
#include "live_run.h"

#include <chrono>
#include <thread>

process::Result didi_in_two_parts(const std::string& didi, const std::string& stub,
                                  const std::string& first, const std::string& rest,
                                  const std::function<void(pid_t)>& between,
                                  const std::string& before_exec) {
  process::TempDir dir;
  process::write_file(dir.path("first"), first);
  process::write_file(dir.path("rest"), rest);
  std::thread act([&] {
    std::string pid;
    // At most 500 tries of 10 ms; the newline that echo writes last shows that the number is
    // whole.
    for (int i = 0; i < 500 && (pid.empty() || pid.back() != '\n'); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pid = process::read_file(dir.path("pid"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    between(pid.empty() ? -1 : std::stoi(pid));
  });
  process::Result r =
      process::run({"/bin/sh", "-c",
                    "{ cat \"$1/first\"; sleep 1.5; cat \"$1/rest\"; } | "
                    "sh -c \"$3\"'echo $$ >\"$1/pid\"; exec \"$0\" --gdb \"$2\"' \"$0\" \"$1\" "
                    "\"$2\"",
                    didi, dir.path(""), stub, before_exec},
                   "");
  act.join();
  return r;
}
