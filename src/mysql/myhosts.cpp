// Host lists: parsing, the order of one connect, the node-state check of a cluster node and
// the attempt loop of MYSQLConnection::connect over its one-host step.
#include "myhosts.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "mysqlobj.h"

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
const NodeStateName kNodeStates[] = {
    {"Synced", NodeSynced},
    {"Donor", NodeDonor},
    {"Desynced", NodeDonor},
    {"Joined", NodeJoined},
};

// The one status row a node-state check reads.
const char kStateQuery[] = "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'";

}  // namespace

// ---- Parsing ------------------------------------------------------------------------------

bool HostList::parse(const char *pszList, unsigned uDefaultPort) {
  uCount = 0;
  szError[0] = 0;
  size_t uLen = strlen(pszList);
  if (uLen >= sizeof szCopy) {
    snprintf(szError, sizeof szError, "Host list is longer than %d bytes", MaxText - 1);
    return false;
  }
  memcpy(szCopy, pszList, uLen + 1);

  // A single empty host keeps its old meaning: the library's default (the local server).
  const char *pTrimBegin = szCopy, *pTrimEnd = szCopy + uLen;
  TrimRange(&pTrimBegin, &pTrimEnd);
  if (pTrimBegin == pTrimEnd && !strchr(szCopy, ',')) {
    entries[0] = {"", uDefaultPort};
    uCount = 1;
    return true;
  }

  char *p = szCopy;
  for (size_t uItem = 1;; ++uItem) {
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
  for (size_t i = uCount; i > 1; --i) {
    size_t j = static_cast<size_t>(NextRandom() % i);
    HostEntry t = entries[i - 1];
    entries[i - 1] = entries[j];
    entries[j] = t;
  }
}

void FormatHost(const HostEntry &host, char *pszOut, size_t uSize) {
  bool bBrackets = strchr(host.pszHost, ':') != nullptr;
  // The library takes no host as the local server.
  const char *pszHost = host.pszHost[0] ? host.pszHost : "localhost";
  snprintf(pszOut, uSize, bBrackets ? "[%s]:%u" : "%s:%u", pszHost, host.uPort);
}

bool ParseNodeStates(const char *pszValue, unsigned *puStates, char *szBad, size_t uBadSize) {
  *puStates = 0;
  const char *p = pszValue;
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
  int n = snprintf(nullptr, 0, "%s%s: %s", pszSep, szHost, pszText);
  if (n < 0) {
    bFailed = true;
    return;
  }
  char *pNew = static_cast<char *>(realloc(psz, uLen + static_cast<size_t>(n) + 1));
  if (!pNew) {
    bFailed = true;
    return;
  }
  psz = pNew;
  snprintf(psz + uLen, static_cast<size_t>(n) + 1, "%s%s: %s", pszSep, szHost, pszText);
  uLen += static_cast<size_t>(n);
}

// ---- The connection's side ----------------------------------------------------------------

const char *MYSQLConnection::checkNodeState(unsigned uStates, char *szWhy, size_t uSize) {
  if (!pmysql_store_result) return "the client library cannot read the node state";
  sqlTrace(kStateQuery, 0);
  sqlTrace(kMsgRealQuery, 0);
  if (pmysql_real_query(pConnection, kStateQuery, sizeof kStateQuery - 1) != 0) {
    snprintf(szWhy, uSize, "node state not readable: %s", pmysql_error(pConnection));
    return szWhy;
  }
  sqlTrace(kMsgStoreResult, 0);
  MYSQL_RES *pResult = pmysql_store_result(pConnection);
  if (!pResult) {
    snprintf(szWhy, uSize, "node state not readable: %s", pmysql_error(pConnection));
    return szWhy;
  }
  sqlTrace(kMsgFetchRow, 0);
  MYSQL_ROW row = pmysql_fetch_row(pResult);
  const char *pszWhy = nullptr;
  // A server without a cluster provider has no such status at all.
  if (!row || !row[1] || !row[1][0]) {
    pszWhy = "not a cluster node (no wsrep_local_state_comment), so ClusterNodeState cannot hold";
  } else if (!NodeStateAllowed(uStates, row[1])) {
    snprintf(szWhy, uSize, "node state %.40s is not allowed by ClusterNodeState", row[1]);
    pszWhy = szWhy;
  }
  sqlTrace(kMsgFreeResult, 0);
  pmysql_free_result(pResult);
  return pszWhy;
}

SQLResult MYSQLConnection::connectHosts(const char *pszUser, const char *pszPassword,
                                        const char *pszDatabase) {
  szConnectedHost[0] = 0;
  unsigned uStates = 0;
  char szBad[64];
  ParseNodeStates(settings.szClusterNodeState, &uStates, szBad, sizeof szBad);  // checked

  HostList hosts;
  if (!hosts.parse(szHostName, static_cast<unsigned>(atoi(szServerPort)))) {
    ownError.set("%s", hosts.error());
    return ZEL_ERR_INVALIDPARAM;
  }
  if (settings.iLoadBalance == 1) hosts.shuffle();
  // One plain host keeps the library's own handle and message on failure, as before lists.
  bool bList = hosts.count() > 1 || uStates != 0;

  AttemptLog log;
  for (size_t i = 0; i < hosts.count(); ++i) {
    const HostEntry &host = hosts[i];
    SQLResult rc = openHandle(host.pszHost, host.uPort, pszUser, pszPassword, pszDatabase);
    // A refused option or a failed allocation fails every host alike.
    if (rc != ZEL_OK && rc != ZEL_ERR_CONNECTFAILED) return rc;
    if (rc == ZEL_OK) {
      char szWhy[200];
      const char *pszWhy = uStates ? checkNodeState(uStates, szWhy, sizeof szWhy) : nullptr;
      if (!pszWhy) {
        FormatHost(host, szConnectedHost, sizeof szConnectedHost);
        if (bList) {
          char szTrace[sizeof szConnectedHost + 32];
          snprintf(szTrace, sizeof szTrace, "MySQL - connected to %s", szConnectedHost);
          sqlTrace(szTrace, 0);
        }
        return ZEL_OK;
      }
      log.add(host, pszWhy);
    } else {
      if (!bList) return rc;
      log.add(host, pmysql_error(pConnection));
    }
    disconnect();
  }
  const char *pszLost = log.incomplete() ? " (some failures not recorded: out of memory)" : "";
  if (hosts.count() == 1)
    ownError.set("Unable to connect to %s%s", log.text(), pszLost);
  else
    ownError.set("Unable to connect to any of %zu hosts: %s%s", hosts.count(), log.text(),
                 pszLost);
  return ZEL_ERR_CONNECTFAILED;
}
