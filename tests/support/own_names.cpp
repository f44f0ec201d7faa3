// The namespaces are the child's alone, so the host's own files and name
// servers stay as they were, whatever the test binds; the DNS server reads
// each query into 512 bytes (DNS over UDP's size) and passes over anything
// longer or malformed.
#include "own_names.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "process.h"

namespace own_names {
namespace {

constexpr size_t query_bytes = 512;
constexpr size_t header_bytes = 12;
constexpr uint16_t type_a = 1, type_aaaa = 28;
constexpr uint8_t no_such_name = 3;

// The question's name (dotted), its type and where it ends; false if the
// query is malformed.
bool question(const uint8_t* query, size_t length, std::string* name, uint16_t* type, size_t* end) {
  size_t at = header_bytes;
  while (at < length && query[at] != 0) {
    size_t label = query[at];
    if (label > 63 || at + 1 + label >= length) return false;
    if (!name->empty()) *name += '.';
    name->append(reinterpret_cast<const char*>(query + at + 1), label);
    at += 1 + label;
  }
  if (at + 5 > length) return false;  // the root's 0, the type and the class
  *type = static_cast<uint16_t>(query[at + 1] << 8 | query[at + 2]);
  *end = at + 5;
  return true;
}

// The answer's record data for name and type: empty for none.
std::string record(const std::string& name, uint16_t type) {
  char bytes[16];
  if (type == type_a && strcasecmp(name.c_str(), v4_name) == 0) {
    inet_pton(AF_INET, v4_address, bytes);
    return std::string(bytes, 4);
  }
  if (type == type_aaaa && strcasecmp(name.c_str(), v6_name) == 0) {
    inet_pton(AF_INET6, v6_address, bytes);
    return std::string(bytes, 16);
  }
  return "";
}

bool known(const std::string& name) {
  return strcasecmp(name.c_str(), v4_name) == 0 || strcasecmp(name.c_str(), v6_name) == 0;
}

// The reply to a query: the question again, and the one record if any.
std::string reply_to(const uint8_t* query, size_t end, const std::string& name, uint16_t type) {
  std::string reply(reinterpret_cast<const char*>(query), end);
  std::string data = record(name, type);
  reply[2] = static_cast<char>(0x80 | (query[2] & 0x01));  // an answer, recursion as asked
  reply[3] = static_cast<char>(0x80 | (known(name) ? 0 : no_such_name));
  const char counts[] = {0, 1, 0, static_cast<char>(data.empty() ? 0 : 1), 0, 0, 0, 0};
  reply.replace(4, 8, counts, 8);
  if (data.empty()) return reply;
  const char head[] = {'\xC0',
                       0x0C,  // the question's name
                       static_cast<char>(type >> 8),
                       static_cast<char>(type & 0xFF),
                       0,
                       1,
                       0,
                       0,
                       0,
                       60,  // a minute to live
                       0,
                       static_cast<char>(data.size())};
  return reply + std::string(head, sizeof head) + data;
}

void serve(int fd, Dns dns) {
  for (;;) {
    uint8_t query[query_bytes];
    struct sockaddr_storage from;
    socklen_t from_length = sizeof from;
    ssize_t got = recvfrom(fd, query, sizeof query, MSG_TRUNC,
                           reinterpret_cast<struct sockaddr*>(&from), &from_length);
    if (got < 0 || static_cast<size_t>(got) > sizeof query || dns == Dns::silent) continue;
    std::string name;
    uint16_t type = 0;
    size_t end = 0;
    if (!question(query, static_cast<size_t>(got), &name, &type, &end)) continue;
    std::string reply = reply_to(query, end, name, type);
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<struct sockaddr*>(&from),
           from_length);
  }
}

std::string trouble(const std::string& what) {
  return "t" + what + ": " + std::strerror(errno);
}

bool loopback_up() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct ifreq request = {};
  std::strcpy(request.ifr_name, "lo");
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  return up;
}

// Binds from over target, where the system has target at all.
bool bind_over(const std::string& from, const char* target) {
  struct stat there;
  if (stat(target, &there) != 0) return true;
  return mount(from.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

bool start_dns(Dns dns) {
  if (dns == Dns::none) return true;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&at), sizeof at) != 0) return false;
  std::thread(serve, fd, dns).detach();
  return true;
}

// In the child: the world made, then the work; "n", "t" and trouble, or "w"
// and the work's words.
std::string in_world(const World& world, const std::function<std::string()>& work) {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return errno == EPERM ? "n" : trouble("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return trouble("making the mounts private");
  }
  if (!loopback_up()) return trouble("bringing loopback up");
  process::TempDir dir;
  process::write_file(dir.path("resolv.conf"), "nameserver 127.0.0.1\n");
  process::write_file(dir.path("nsswitch.conf"), "hosts: files dns\n");
  if (!bind_over(world.hosts_file, "/etc/hosts")) return trouble("binding /etc/hosts");
  if (!bind_over(dir.path("resolv.conf"), "/etc/resolv.conf")) return trouble("resolv.conf");
  if (!bind_over(dir.path("nsswitch.conf"), "/etc/nsswitch.conf")) return trouble("nsswitch");
  if (!start_dns(world.dns)) return trouble("the DNS server");
  return "w" + work();
}

int64_t now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// What the child wrote until it closed the pipe; false if it was still
// writing at give_up.
bool read_all(int fd, int64_t give_up, std::string* said) {
  for (;;) {
    struct pollfd wait = {fd, POLLIN, 0};
    int64_t left = give_up - now_ms();
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) return false;
    char bytes[4096];
    ssize_t got = read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    said->append(bytes, static_cast<size_t>(got));
  }
}

}  // namespace

Told run_in(const World& world, const std::function<std::string()>& work, int give_up_ms) {
  Told told;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    told.trouble = trouble("pipe").substr(1);
    return told;
  }
  int64_t give_up = now_ms() + give_up_ms;
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::string said = in_world(world, work);
    ssize_t written = write(ends[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string said;
  bool ended = child > 0 && read_all(ends[0], give_up, &said);
  close(ends[0]);
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (!ended) {
    told.trouble = "the child did not end within " + std::to_string(give_up_ms) + " ms";
  } else if (said == "n") {
    told.no_namespace = true;
  } else if (!said.empty() && said[0] == 't') {
    told.trouble = said.substr(1);
  } else if (!said.empty()) {
    told.words = said.substr(1);
  } else {
    told.trouble = "the child said nothing";
  }
  return told;
}

}  // namespace own_names
