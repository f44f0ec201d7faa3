// The look-up in a child process that writes its one answer down a pipe
// and is killed, whatever it is doing, when the caller stops waiting: c-ares
// reads the hosts file in the call that starts a query, a line at a time for
// as long as the file goes on, where no deadline reaches it.
#include "resolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gdb {
namespace {

// What the child writes, at once: less than PIPE_BUF, so one write.
struct Answer {
  Result result;
  int error;  // errno's, or a c-ares status (negative), for failed
  HostAddresses found;
};
static_assert(sizeof(Answer) <= PIPE_BUF, "the answer is written in one piece");

// An address of either family at port into out; false for another family.
bool take_address(const struct sockaddr* from, socklen_t length, uint16_t port, HostAddress* out) {
  if (from->sa_family != AF_INET && from->sa_family != AF_INET6) return false;
  if (length > sizeof out->address) return false;
  memset(out, 0, sizeof *out);
  memcpy(&out->address, from, length);
  out->length = length;
  if (from->sa_family == AF_INET) {
    reinterpret_cast<struct sockaddr_in*>(&out->address)->sin_port = htons(port);
  } else {
    reinterpret_cast<struct sockaddr_in6*>(&out->address)->sin6_port = htons(port);
  }
  return true;
}

// A numeric address at port into out; false if text is none.
bool numeric(const char* text, uint16_t port, HostAddress* out) {
  struct sockaddr_in v4 = {};
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return take_address(reinterpret_cast<struct sockaddr*>(&v4), sizeof v4, port, out);
  }
  struct sockaddr_in6 v6 = {};
  if (inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return take_address(reinterpret_cast<struct sockaddr*>(&v6), sizeof v6, port, out);
  }
  return false;
}

struct Query {
  uint16_t port;
  Answer answer;
  bool done;
};

// c-ares's verdict on a name, as the caller's kinds of failure say it.
Result judged(int status) {
  switch (status) {
    case ARES_SUCCESS:
      return ok;
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
    case ARES_EBADNAME:
      return not_found;
    default:  // c-ares's words say it: no name server answered, or none could
      return failed;
  }
}

void answered(void* argument, int status, int, struct ares_addrinfo* result) {
  Query& query = *static_cast<Query*>(argument);
  query.done = true;
  query.answer.result = judged(status);
  query.answer.error = -status;
  if (result == nullptr) return;
  HostAddresses& found = query.answer.found;
  for (struct ares_addrinfo_node* node = result->nodes;
       node != nullptr && found.count < most_addresses; node = node->ai_next) {
    if (take_address(node->ai_addr, node->ai_addrlen, query.port, &found.at[found.count])) {
      ++found.count;
    }
  }
  if (query.answer.result == ok && found.count == 0) query.answer.result = not_found;
  ares_freeaddrinfo(result);
}

// Runs the channel until the query is answered; c-ares's own timeouts end
// it at last, and the parent's kill before that.
void run(ares_channel channel, const Query& query) {
  while (!query.done) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    struct pollfd waits[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = static_cast<short>((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                                        (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
      if (events != 0) waits[count++] = {sockets[i], events, 0};
    }
    struct timeval most = {1, 0}, left;
    struct timeval* next = ares_timeout(channel, &most, &left);
    poll(waits, count, static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000));
    for (nfds_t i = 0; i < count; ++i) {
      ares_process_fd(
          channel,
          (waits[i].revents & (POLLIN | POLLERR | POLLHUP)) ? waits[i].fd : ARES_SOCKET_BAD,
          (waits[i].revents & POLLOUT) ? waits[i].fd : ARES_SOCKET_BAD);
    }
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // the timeouts
  }
}

// c-ares knows localhost where the hosts file lacks it, but not where the
// file or /etc/resolv.conf cannot be opened (EACCES): there it fails, and
// localhost is given here, as the header promises.
void known_localhost(const char* host, uint16_t port, Answer* answer) {
  if (answer->result == ok || strcasecmp(host, "localhost") != 0) return;
  HostAddresses& found = answer->found;
  found.count = 0;
  if (numeric("::1", port, &found.at[found.count])) ++found.count;
  if (numeric("127.0.0.1", port, &found.at[found.count])) ++found.count;
  answer->result = ok;
  answer->error = 0;
}

[[noreturn]] void look_up_in_child(const char* host, uint16_t port, pid_t parent, int out) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // it went before the line above
  Query query = {port, {failed, -ARES_ENOMEM, {}}, false};
  ares_channel channel;
  int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status == ARES_SUCCESS) status = ares_init(&channel);
  if (status == ARES_SUCCESS) {
    struct ares_addrinfo_hints hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ares_getaddrinfo(channel, host, nullptr, &hints, answered, &query);
    run(channel, query);
  } else {
    query.answer.result = judged(status);
    query.answer.error = -status;
  }
  known_localhost(host, port, &query.answer);
  ssize_t written = write(out, &query.answer, sizeof query.answer);
  _exit(written == sizeof query.answer ? 0 : 1);
}

// The child's answer, read by the deadline: at most one Answer's bytes.
Result receive(int from, Deadline by, int wake_fd, Answer* answer) {
  Remote pipe_end;  // to wait as every exchange waits
  pipe_end.fd = from;
  pipe_end.wake_fd = wake_fd;
  auto* bytes = reinterpret_cast<uint8_t*>(answer);
  size_t got = 0;
  while (got < sizeof *answer) {
    Result waited = wait_for(pipe_end, POLLIN, by);
    if (waited != ok) {
      answer->error = pipe_end.error;
      return waited;
    }
    ssize_t read_now = read(from, bytes + got, sizeof *answer - got);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now <= 0) break;
    got += static_cast<size_t>(read_now);
  }
  if (got < sizeof *answer || answer->found.count > most_addresses) {
    answer->error = -ARES_ECANCELLED;  // it ended without a word, or a whole one
    return failed;
  }
  return answer->result;
}

}  // namespace

Result resolve(const char* host, uint16_t port, Deadline by, int wake_fd, HostAddresses* found,
               int* error) {
  *error = 0;
  found->count = 0;
  if (numeric(host, port, &found->at[0])) {
    found->count = 1;
    return ok;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = errno;
    return failed;
  }
  pid_t parent = getpid();
  pid_t child = fork();
  int fork_error = errno;
  if (child == 0) {
    close(ends[0]);
    look_up_in_child(host, port, parent, ends[1]);
  }
  close(ends[1]);
  Answer answer = {failed, fork_error, {}};
  Result result = child < 0 ? failed : receive(ends[0], by, wake_fd, &answer);
  close(ends[0]);
  if (child > 0) {
    kill(child, SIGKILL);  // done, or given up on: nothing of it stays
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  *error = answer.error;
  if (result == ok) *found = answer.found;
  return result;
}

const char* resolve_reason(Result result, int error, int waited_ms) {
  static char text[80];
  if (result == timed_out) {
    snprintf(text, sizeof text, "the host name was not resolved within %d second%s",
             (waited_ms + 999) / 1000, waited_ms > 1000 ? "s" : "");
    return text;
  }
  if (error == -ARES_ECANCELLED) return "the resolver ended without an answer";
  return error < 0 ? ares_strerror(-error) : strerror(error);
}

}  // namespace gdb
