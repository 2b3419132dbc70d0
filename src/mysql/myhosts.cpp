// Host lists: parsing, the order of one connect, the node states a cluster connect accepts and
// the message naming every failed attempt.
#include "myhosts.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "mysettings.h"  // EqualsIgnoreCase


namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts blanks from both ends of [*ppBegin, *ppEnd).
void TrimRange(const char **ppBegin, const char **ppEnd) {
  while (*ppBegin < *ppEnd && IsBlank(**ppBegin)) ++*ppBegin;
  while (*ppEnd > *ppBegin && IsBlank((*ppEnd)[-1])) --*ppEnd;
}

// 1..65535 in decimal digits only.
bool ParsePort(const char *psz, unsigned *puPort) {
  if (!*psz) return false;
  unsigned long ulPort = 0;
  for (const char *p = psz; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    ulPort = ulPort * 10 + static_cast<unsigned long>(*p - '0');
    // Tested after each digit, so ulPort stays below 655360 and a long run of digits cannot
    // overflow it.
    if (ulPort > 65535) return false;
  }
  if (ulPort == 0) return false;
  *puPort = static_cast<unsigned>(ulPort);
  return true;
}

// splitmix64 over a per-thread state seeded from the clock and the state's own address, so
// that connections made in the same instant by different threads still spread.
uint64_t NextRandom() {
  static thread_local uint64_t uState = 0;
  // Zero marks a thread that has not drawn yet. The state is per thread, so no lock is needed.
  if (uState == 0) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uState = (static_cast<uint64_t>(ts.tv_sec) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
             reinterpret_cast<uintptr_t>(&uState) ^ 0x9E3779B97F4A7C15ull;
  }
  uint64_t z = (uState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct NodeStateName {
  const char *pszName;
  unsigned uState;
};
// Donor and Desynced share one bit, so either name in the setting accepts a node that reports
// either one.
const NodeStateName kNodeStates[] = {
    {"Synced", NodeSynced},
    {"Donor", NodeDonor},
    {"Desynced", NodeDonor},
    {"Joined", NodeJoined},
};

}  // namespace

// ---- Parsing ------------------------------------------------------------------------------

bool HostList::parse(const char *pszList, unsigned uDefaultPort) {
  // Resetting both lets one object parse again. After a failure uCount may still count the entries
  // read before the bad one, so the return value decides, not count().
  uCount = 0;
  szError[0] = 0;
  size_t uLen = strlen(pszList);
  if (uLen >= sizeof szCopy) {
    snprintf(szError, sizeof szError, "Host list is longer than %d bytes", MaxText - 1);
    return false;
  }
  // The copy is cut up in place and the entries point into it. They stay valid until the next
  // parse or the end of this object, and a copied HostList would still point into its source.
  memcpy(szCopy, pszList, uLen + 1);

  // A single empty host keeps its old meaning: the library's default (the local server).
  const char *pTrimBegin = szCopy, *pTrimEnd = szCopy + uLen;
  TrimRange(&pTrimBegin, &pTrimEnd);
  // The comma test keeps "," out of this case: it goes on to the loop and is refused as an empty
  // entry.
  if (pTrimBegin == pTrimEnd && !strchr(szCopy, ',')) {
    entries[0] = {"", uDefaultPort};
    uCount = 1;
    return true;
  }

  char *p = szCopy;
  for (size_t uItem = 1;; ++uItem) {
    // Found before the entry is terminated, because that zero may overwrite this very comma; the
    // loop goes on from the saved pointer.
    char *pComma = strchr(p, ',');
    char *pEnd = pComma ? pComma : p + strlen(p);
    const char *pBegin = p;
    const char *pStop = pEnd;
    TrimRange(&pBegin, &pStop);
    char *pHost = const_cast<char *>(pBegin);
    char *pHostEnd = const_cast<char *>(pStop);
    if (pHost == pHostEnd) {
      snprintf(szError, sizeof szError, "Host list: entry %zu is empty", uItem);
      return false;
    }
    if (uCount == MaxHosts) {
      snprintf(szError, sizeof szError, "Host list: more than %d hosts", MaxHosts);
      return false;
    }
    *pHostEnd = 0;
    HostEntry entry{pHost, uDefaultPort};
    char *pPort = nullptr;
    // "[::1]:3307" is cut at the bracket into host "::1" and port text "3307"; "[::1]" keeps the
    // default port. "[]" and "[::1]x" are refused.
    if (*pHost == '[') {
      char *pClose = strchr(pHost, ']');
      if (!pClose || pClose == pHost + 1 || (pClose[1] != 0 && pClose[1] != ':')) {
        snprintf(szError, sizeof szError, "Host list: entry %zu has a bad bracketed address",
                 uItem);
        return false;
      }
      *pClose = 0;
      entry.pszHost = pHost + 1;
      if (pClose[1] == ':') pPort = pClose + 2;
    } else {
      // "db1:3307" is split at its colon and "::1" stays whole. "db1:" leaves an empty port text,
      // which ParsePort refuses.
      char *pColon = strchr(pHost, ':');
      // More than one colon without brackets is an IPv6 literal without a port.
      if (pColon && !strchr(pColon + 1, ':')) {
        *pColon = 0;
        pPort = pColon + 1;
        if (pColon == pHost) {
          snprintf(szError, sizeof szError, "Host list: entry %zu has no host", uItem);
          return false;
        }
      }
    }
    if (pPort && !ParsePort(pPort, &entry.uPort)) {
      snprintf(szError, sizeof szError, "Host list: entry %zu has a bad port '%.16s'", uItem,
               pPort);
      return false;
    }
    entries[uCount++] = entry;
    if (!pComma) break;
    p = pComma + 1;
  }
  return true;
}

void HostList::shuffle() {
  // A Fisher-Yates shuffle from the end: each step draws from the first i entries, the last of
  // them included, so an entry may stay in place. Lists of none or one are left alone. Only
  // pointers and ports move, not the texts in szCopy.
  for (size_t i = uCount; i > 1; --i) {
    size_t j = static_cast<size_t>(NextRandom() % i);
    HostEntry t = entries[i - 1];
    entries[i - 1] = entries[j];
    entries[j] = t;
  }
}

void FormatHost(const HostEntry &host, char *pszOut, size_t uSize) {
  // A colon in the host marks an IPv6 literal: "::1" with port 3307 becomes "[::1]:3307", so the
  // port can be told from the address.
  bool bBrackets = strchr(host.pszHost, ':') != nullptr;
  // The library takes no host as the local server.
  const char *pszHost = host.pszHost[0] ? host.pszHost : "localhost";
  snprintf(pszOut, uSize, bBrackets ? "[%s]:%u" : "%s:%u", pszHost, host.uPort);
}

bool ParseNodeStates(const char *pszValue, unsigned *puStates, char *szBad, size_t uBadSize) {
  *puStates = 0;
  const char *p = pszValue;
  // Empty parts are skipped, so "Synced;;Joined" gives 1 | 4 = 5 and an empty text gives 0 with
  // true. On false, *puStates holds the bits of the names before the unknown one.
  while (*p) {
    const char *pEnd = strchr(p, ';');
    if (!pEnd) pEnd = p + strlen(p);
    const char *pBegin = p, *pStop = pEnd;
    TrimRange(&pBegin, &pStop);
    if (pBegin != pStop) {
      unsigned uState = 0;
      for (const NodeStateName &s : kNodeStates)
        if (EqualsIgnoreCase(pBegin, static_cast<size_t>(pStop - pBegin), s.pszName))
          uState = s.uState;
      if (!uState) {
        // The name lies inside the setting without a terminator of its own, hence the explicit
        // length.
        snprintf(szBad, uBadSize, "%.*s", static_cast<int>(pStop - pBegin), pBegin);
        return false;
      }
      *puStates |= uState;
    }
    p = *pEnd ? pEnd + 1 : pEnd;
  }
  return true;
}

bool NodeStateAllowed(unsigned uStates, const char *pszComment) {
  // The server joins names with '/' ("Donor/Desynced"); any of them may match.
  const char *p = pszComment;
  // Each part between slashes is compared whole and, unlike in the setting, without trimming
  // blanks. With uStates 0 no comment matches.
  while (*p) {
    const char *pEnd = strchr(p, '/');
    if (!pEnd) pEnd = p + strlen(p);
    for (const NodeStateName &s : kNodeStates)
      if ((uStates & s.uState) && EqualsIgnoreCase(p, static_cast<size_t>(pEnd - p), s.pszName))
        return true;
    p = *pEnd ? pEnd + 1 : pEnd;
  }
  return false;
}

// ---- The attempt log ----------------------------------------------------------------------

AttemptLog::~AttemptLog() { free(psz); }

void AttemptLog::add(const HostEntry &host, const char *pszText) {
  char szHost[300];
  FormatHost(host, szHost, sizeof szHost);
  const char *pszSep = uLen ? "; " : "";
  // This first call only measures. The size adds one byte for the terminator, which uLen leaves
  // out, so the next entry starts on top of it.
  int n = snprintf(nullptr, 0, "%s%s: %s", pszSep, szHost, pszText);
  if (n < 0) {
    bFailed = true;
    return;
  }
  // Held apart from psz because a failed realloc leaves the old block valid: the earlier entries
  // stay readable and the destructor still frees them.
  char *pNew = static_cast<char *>(realloc(psz, uLen + static_cast<size_t>(n) + 1));
  if (!pNew) {
    bFailed = true;
    return;
  }
  psz = pNew;
  snprintf(psz + uLen, static_cast<size_t>(n) + 1, "%s%s: %s", pszSep, szHost, pszText);
  uLen += static_cast<size_t>(n);
}
