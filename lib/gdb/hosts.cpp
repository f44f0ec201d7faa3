#include "hosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace gdb {
namespace {

const size_t most_hosts_bytes = 1 << 20;

// A numeric address at port into out; false if text is none.
bool numeric(const char* text, uint16_t port, HostAddress* out) {
  memset(out, 0, sizeof *out);
  auto* v4 = reinterpret_cast<struct sockaddr_in*>(&out->address);
  auto* v6 = reinterpret_cast<struct sockaddr_in6*>(&out->address);
  if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    *v4 = sockaddr_in{AF_INET, htons(port), v4->sin_addr, {}};
    out->length = sizeof *v4;
  } else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
    *v6 = sockaddr_in6{AF_INET6, htons(port), 0, v6->sin6_addr, 0};
    out->length = sizeof *v6;
  }
  return out->length != 0;
}

// Whether the hosts file's line (comment cut off) names host; its address
// goes into out.
bool line_names(char* line, const char* host, uint16_t port, HostAddress* out) {
  char* hash = strchr(line, '#');
  if (hash != nullptr) *hash = 0;
  char* rest = nullptr;
  const char* separators = " \t\r\n";
  char* address = strtok_r(line, separators, &rest);
  if (address == nullptr) return false;
  for (char* name = strtok_r(nullptr, separators, &rest); name != nullptr;
       name = strtok_r(nullptr, separators, &rest)) {
    // A line gives at most one address, even if it repeats the name; if its address does not
    // parse, it counts as no match.
    if (strcasecmp(name, host) == 0) return numeric(address, port, out);
  }
  return false;
}

}  // namespace

size_t look_up_host(const char* host, uint16_t port, HostAddress* out, const char* hosts_file) {
  if (numeric(host, port, out)) return 1;
  size_t found = 0;
  FILE* hosts = fopen(hosts_file, "re");
  if (hosts != nullptr) {
    char line[1024];
    size_t read = 0;
    while (found < most_addresses && read < most_hosts_bytes && fgets(line, sizeof line, hosts)) {
      read += strlen(line);
      if (line_names(line, host, port, &out[found])) ++found;
    }
    fclose(hosts);
  }
  // A hosts file that cannot be opened also leads here with found at 0; one usable localhost entry
  // in it keeps both defaults out.
  if (found == 0 && strcasecmp(host, "localhost") == 0) {
    numeric("::1", port, &out[found++]);
    numeric("127.0.0.1", port, &out[found++]);
  }
  return found;
}

}  // namespace gdb
