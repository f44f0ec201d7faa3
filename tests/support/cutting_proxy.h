// A relay on 127.0.0.1 in front of a debugging stub, for a connection that
// is lost in the middle of a save: it passes bytes both ways, and cuts its
// first connection, on both sides, when the debugger starts a memory write
// ("$M"), before the stub sees a byte of it. Later connections go through
// whole.
#pragma once
#include <atomic>
#include <string>
#include <thread>

class CuttingProxy {
 public:
  explicit CuttingProxy(const std::string& stub);  // 127.0.0.1:PORT
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string address() const;  // 127.0.0.1:PORT, its own
  bool cut() const { return cut_; }

 private:
  void serve();
  void relay(int debugger);

  int stub_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> cut_{false};
  std::atomic<bool> ending_{false};
  std::thread server_;
};
