// The host-list parser as connect calls it: the Host text (at most 255 bytes, as the option
// holds) with a default port, then the random order and every entry written as "host:port".
// An accepted list keeps each host within the copy and each port in 1..65535 (or the default);
// a list without blanks written back and parsed again gives the same hosts.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzzinput.h"
#include "myhosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzinput::Input in{data, size};
  const unsigned uDefault = in.Byte() | (in.Byte() << 8);
  std::vector<char> text = in.Until(0);
  if (text.size() > 255) text.resize(255);
  text.push_back(0);

  HostList hosts;
  if (!hosts.parse(text.data(), uDefault)) {
    if (strnlen(hosts.error(), 200) >= 160) __builtin_trap();
    return 0;
  }
  if (hosts.count() == 0 || hosts.count() > HostList::MaxHosts) __builtin_trap();
  hosts.shuffle();
  std::string written;
  bool bBlank = false;
  for (size_t i = 0; i < hosts.count(); ++i) {
    const HostEntry &e = hosts[i];
    if (strlen(e.pszHost) > 255) __builtin_trap();
    if (e.uPort != uDefault && (e.uPort < 1 || e.uPort > 65535)) __builtin_trap();
    bBlank = bBlank || strpbrk(e.pszHost, " \t[]") != nullptr || !e.pszHost[0];
    char sz[300];
    FormatHost(e, sz, sizeof sz);
    written += (i ? "," : "") + std::string(sz);
  }
  if (bBlank || written.size() > 255 || uDefault == 0) return 0;
  HostList again;
  if (!again.parse(written.c_str(), uDefault) || again.count() != hosts.count())
    __builtin_trap();
  for (size_t i = 0; i < hosts.count(); ++i)
    if (strcmp(again[i].pszHost, hosts[i].pszHost) != 0 || again[i].uPort != hosts[i].uPort)
      __builtin_trap();
  return 0;
}
