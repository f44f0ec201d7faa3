// A GDB stub in the test's own process, on 127.0.0.1 and a free port, for
// one debugger at a time: it serves memory from bytes it holds (linear
// address k is bytes[k]), as QEMU's stub serves a machine's, and records
// whether it was left stopped. What it does wrong on purpose is its Quirk.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "layout.h"

// payload as a packet of the remote protocol: "$payload#xx".
std::string rsp_packet(const std::string& payload);

// A socket listening on 127.0.0.1, at a port of the kernel's choosing.
int loopback_listener(int* port);

class FakeStub {
 public:
  enum Quirk {
    none,
    protected_mode,   // CR0.PE set
    virtual_8086,     // EFLAGS.VM set
    silent,           // takes the connection and never answers
    drops_mid_read,   // closes the connection at the first memory read
    garbles_a_write,  // the first write changes other bits than it should
    slow_reads,       // each memory read takes 50 ms
  };

  FakeStub(image::Bytes memory, Quirk quirk = none);
  ~FakeStub();
  FakeStub(const FakeStub&) = delete;
  FakeStub& operator=(const FakeStub&) = delete;

  std::string address() const;  // 127.0.0.1:PORT
  image::Bytes memory();
  // The machine changing a byte of its memory, as it runs.
  void poke(uint32_t at, uint8_t byte);
  // Whether the last debugger left the machine stopped (it detached, or
  // resumed it and went away, or never stopped it).
  bool left_stopped();

 private:
  void serve();
  void talk(int fd);
  std::string answer(const std::string& request);

  image::Bytes memory_;
  Quirk quirk_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex lock_;
  bool stopped_ = false;
  bool garbled_ = false;
  std::atomic<bool> ending_{false};
  std::thread server_;
};
