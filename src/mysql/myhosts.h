// Host lists of a MySQL connection: "host[:port],..." split into hosts, the order of one
// connect, the node states a cluster connect accepts and the message naming every failed
// attempt. Depends on the C library only; the attempt loop itself is MYSQLConnection's
// (myconn.cpp).
//
// Field prefixes: sz fixed narrow buffer, psz narrow text, u unsigned, b flag.
#ifndef ZEL_MYSQL_MYHOSTS_H
#define ZEL_MYSQL_MYHOSTS_H

#include <stddef.h>

struct HostEntry {
  const char *pszHost;  // points into the list's copy; "" lets the library pick its default
  unsigned uPort;
};

class HostList {
 public:
  // Longest list text (bytes) and most hosts; the host option holds 255 bytes.
  enum { MaxText = 256, MaxHosts = 128 };

  // Splits pszList at commas; an entry without ":port" gets uDefaultPort. IPv6 literals go in
  // brackets when they carry a port ("[::1]:3307"); a bare one ("::1") takes the default port.
  // False on an empty entry or a bad port, with a message in szError.
  bool parse(const char *pszList, unsigned uDefaultPort);
  // A fresh random order (for LoadBalance), drawn anew on every call.
  void shuffle();

  size_t count() const { return uCount; }
  const HostEntry &operator[](size_t i) const { return entries[i]; }
  const char *error() const { return szError; }

 private:
  char szCopy[MaxText];
  HostEntry entries[MaxHosts];
  size_t uCount = 0;
  char szError[160];
};

// "host:port" with IPv6 literals in brackets ("localhost" for no host), cut to uSize bytes.
void FormatHost(const HostEntry &host, char *pszOut, size_t uSize);

// The node states of ClusterNodeState as bits; 0 when the setting is absent or empty.
enum : unsigned {
  NodeSynced = 1,
  NodeDonor = 2,  // a donor and a node desynced by hand both report "Donor/Desynced"
  NodeJoined = 4,
};
// Reads "Synced;Donor;..." (ASCII case ignored, blanks around names allowed). False with the
// unknown name in szBad when a name is none of Synced, Donor, Desynced, Joined.
bool ParseNodeStates(const char *pszValue, unsigned *puStates, char *szBad, size_t uBadSize);
// Whether a node whose wsrep_local_state_comment is pszComment is in one of the states.
bool NodeStateAllowed(unsigned uStates, const char *pszComment);

// The per-host failures of one connect, in the order tried: "host:port: text; ...".
class AttemptLog {
 public:
  AttemptLog() = default;
  ~AttemptLog();
  AttemptLog(const AttemptLog &) = delete;
  AttemptLog &operator=(const AttemptLog &) = delete;
  // Out of memory drops the entry and sets a flag; the message then says so.
  void add(const HostEntry &host, const char *pszText);
  const char *text() const { return psz ? psz : ""; }
  bool incomplete() const { return bFailed; }

 private:
  char *psz = nullptr;
  size_t uLen = 0;
  bool bFailed = false;
};

#endif
