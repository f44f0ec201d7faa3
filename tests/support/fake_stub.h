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

// A socket listening on 127.0.0.1 (or ::1), at a port of the kernel's
// choosing; -1 if the address cannot be had.
int loopback_listener(int* port, bool ipv6 = false);

class FakeStub {
 public:
  enum Quirk {
    none,
    protected_mode,       // CR0.PE set
    virtual_8086,         // EFLAGS.VM set
    silent,               // takes the connection and never answers
    drops_mid_read,       // closes the connection at each memory read
    drops_at_the_write,   // closes the connection at the first write, unapplied
    garbles_a_write,      // the first write changes other bits than it should
    garbles_every_write,  // every write does
    slow_reads,           // each memory read takes 50 ms
    slow_writes,          // each memory write is applied, and answered after 1 s
    late_write,           // the first write is applied, and answered after 5.5 s
    slow_pieces,          // each memory read is answered 2 s after it is asked
    // The first write is applied, and its answer sent with a bad checksum
    // four times, then right when it is asked for once more.
    bad_checksums_then_resend,
    // The first write is applied and answered E01; every later one is
    // answered E01 and not applied, and reads give memory as it was before.
    refuses_put_back,
    // The first write is applied and the connection closed; from then on
    // another machine (behind_the_address_later) answers at the address.
    other_machine_behind,
    // Misbehaving on the first memory read (m) or write (M), until the
    // debugger goes away (the endless ones), sends something again, or
    // (the long answer) has it all:
    endless_hex,        // '+', '$' and hex without end
    endless_noise,      // bytes without end, never a '$' (nor an ack)
    endless_ack,        // applies the write, then bytes without end for its '+'
    slow_bytes,         // each byte of the read's ack and answer 4 s after the last
    slow_long_answer,   // the read's ack and answer a byte every 10 ms, whatever the
                        // debugger sends; nothing it sent is taken once it has gone
    refuses_read_back,  // the first read after a write answers E14
    // Misbehaving throughout:
    never_acks,           // answers, but never with '+'
    no_stop_reply,        // stops at the interrupt byte, but says nothing
    console_output,       // sends console output ("O" packets) before each stop reply
    bad_write_checksums,  // applies every write, and answers it with a bad checksum
    refuses_greeting,     // answers E01 to qSupported
    refuses_registers,    // answers E14 to the register reads
    no_description,       // does not offer the target's description
    refuses_description,  // offers it, and answers E00 when it is read
    whole_description,    // gives it whole in its first piece ("l"), as a short one comes
    no_writes,            // does not support M: answers it with an empty packet
    nacks_resume,         // asks for every "c" again ('-'), and never carries it out
    never_detaches,       // takes the detach, and neither answers nor lets the machine go
  };

  FakeStub(image::Bytes memory, Quirk quirk = none, bool ipv6 = false);
  ~FakeStub();
  FakeStub(const FakeStub&) = delete;
  FakeStub& operator=(const FakeStub&) = delete;

  std::string address() const;  // 127.0.0.1:PORT, or [::1]:PORT
  bool listening() const { return listener_ >= 0; }
  image::Bytes memory();
  // The machine changing a byte of its memory, as it runs.
  void poke(uint32_t at, uint8_t byte);
  // Whether the last debugger left the machine stopped (it detached, or
  // resumed it and went away, or never stopped it).
  bool left_stopped();
  // How many connections it took, and how many detaches it was sent.
  int connections();
  int detaches();
  // Whether a debugger sent anything over a connection after it had given
  // up on an answer (bad_checksums_then_resend): a real stub would take the
  // next request for the answer to that one's.
  bool used_out_of_step();
  // The memory of the machine that other_machine_behind puts behind the
  // address.
  void behind_the_address_later(image::Bytes memory);
  // From now on the detach is taken as never_detaches takes it, whatever
  // the quirk: a stub that misbehaves first and then is never let go of.
  void never_detach() { never_detach_ = true; }

 private:
  void serve();
  void talk(int fd);
  std::string answer(const std::string& request);
  // The request that makes this stub misbehave; false if it is not one.
  bool misbehaves(int fd, const std::string& request);
  void reply(int fd, const std::string& packet);
  // The last reply again, for a '-' (bad_checksums_then_resend: still badly
  // summed while bad_resends_ last).
  void resend(int fd);

  image::Bytes memory_;
  Quirk quirk_;
  int listener_ = -1;
  int port_ = 0;
  bool ipv6_ = false;
  std::mutex lock_;
  bool stopped_ = false;
  bool garbled_ = false;
  bool misbehaved_ = false;
  bool just_wrote_ = false;
  bool out_of_step_ = false;  // the good resend went, unasked for
  bool used_out_of_step_ = false;
  bool elsewhere_ = false;  // other_machine_behind: the other machine answers
  image::Bytes other_;
  int connections_ = 0, detaches_ = 0;
  std::atomic<bool> never_detach_{false};
  int bad_resends_ = 0;     // still to be sent with a bad checksum
  std::string good_reply_;  // sent once the bad resends are spent
  image::Bytes before_;     // refuses_put_back: memory before the first write
  bool hung_up_ = false;    // the debugger went away while the stub misbehaved
  std::string last_reply_;  // sent again for a '-'
  std::atomic<bool> ending_{false};
  std::thread server_;
};
