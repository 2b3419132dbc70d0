// Replication-aware routing: the kinds of session TargetSession asks for, what a server is (its
// read_only flag, whether it replicates), and the GTID position a driver's writing sessions
// reached, which its reading sessions wait for. Depends on the C and C++ standard libraries only;
// the statements themselves are MYSQLConnection's (myrepl.cpp).
//
// Field prefixes: sz fixed narrow buffer, psz narrow text, u unsigned, b flag, e enumeration.
#ifndef ZEL_MYSQL_MYREPL_H
#define ZEL_MYSQL_MYREPL_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>

// Index order of kTargetSessionChoices (mysettings.cpp): the values of TargetSession.
enum TargetSessionChoice { tsAny, tsReadWrite, tsReadOnly, tsPrimary, tsReplica, tsPreferReplica };

// What one server is, read right after the login.
struct ServerState {
  bool bReadOnly = false;     // @@global.read_only
  bool bReplica = false;      // a replication source is set up (stopped or not)
  bool bReplicating = false;  // and its receiver or applier runs (or tries to connect)
};

// Null when a server in that state suits eTarget, else the reason it does not (a fixed text).
// prefer-replica takes replicas only; its fallback to a primary is a second pass of the caller.
const char *TargetMismatch(int32_t eTarget, const ServerState &state);

// "primary" or "replica".
inline const char *RoleName(const ServerState &state) {
  return state.bReplica ? "replica" : "primary";
}

// Whether a session of eTarget records the GTIDs of its writes, or waits for them before reading
// (with ReplicaWaitTimeout): the writing kinds and the reading kinds.
inline bool RecordsWrites(int32_t eTarget) { return eTarget == tsReadWrite || eTarget == tsPrimary; }
inline bool WaitsForWrites(int32_t eTarget) {
  return eTarget == tsReadOnly || eTarget == tsReplica || eTarget == tsPreferReplica;
}

// A GTID position: for each replication domain the last GTID seen, as MASTER_GTID_WAIT takes
// it ("domain-server-sequence" joined by commas).
class GtidPosition {
 public:
  enum { MaxDomains = 64, MaxText = MaxDomains * 44 };
  // Adds each GTID of a list ("0-1-42" or "0-1-42,1-2-7"); a domain keeps the highest sequence
  // number; *pbChanged tells whether any did. False, with nothing changed, when the text is no
  // such list or holds more domains than there is room for.
  bool merge(const char *pszList, bool *pbChanged);
  // The position as text; "" when empty.
  void format(char *pszOut, size_t uSize) const;
  size_t count() const { return uCount; }

 private:
  struct Gtid {
    uint32_t uDomain, uServer;
    uint64_t uSequence;
  };
  Gtid entries[MaxDomains];
  size_t uCount = 0;
};

// The position a driver object's writing sessions reached, shared by its connections (which
// may outlive the driver, hence the count). Each change raises the generation, so a reading
// session knows cheaply whether it has anything new to wait for.
class ReplicaPosition {
 public:
  static ReplicaPosition *create();  // one reference; null when out of memory
  void addRef() { uRefs.fetch_add(1, std::memory_order_relaxed); }
  void release();

  // Merges the GTID list of one write. False when it is not one (nothing changes).
  bool note(const char *pszList);
  uint64_t generation() const { return uGeneration.load(std::memory_order_acquire); }
  // The position and its generation, read together.
  uint64_t snapshot(char *pszOut, size_t uSize);

 private:
  ReplicaPosition() = default;
  std::atomic<uint32_t> uRefs{1};
  std::atomic<uint64_t> uGeneration{0};
  std::mutex lock;
  GtidPosition position;
};

// The login of a prefer-replica session that may have to move to the primary: the password
// masked with random bytes of its own, never kept in clear; everything wiped when dropped.
class KeptLogin {
 public:
  KeptLogin() = default;
  ~KeptLogin() { drop(); }
  KeptLogin(const KeptLogin &) = delete;
  KeptLogin &operator=(const KeptLogin &) = delete;
  // False when out of memory (nothing kept then). Null texts stay null.
  bool keep(const char *pszUser, const char *pszPassword, const char *pszDatabase);
  void drop();
  bool kept() const { return bKept; }
  const char *user() const { return pszUser; }
  const char *database() const { return pszDatabase; }
  // The password in clear, malloc'ed (null for none or out of memory); the caller wipes and frees
  // it with WipeText.
  char *password() const;

 private:
  char *pszUser = nullptr;
  char *pszDatabase = nullptr;
  unsigned char *pMasked = nullptr;  // password XOR pad, with its terminator
  unsigned char *pPad = nullptr;
  size_t uLen = 0;
  bool bPassword = false;
  bool bKept = false;
};

// Overwrites the text and frees it.
void WipeText(char *psz);

#endif
