// Pools of open client sessions, one pool a key (a salted digest of everything that shapes a
// session), shared by every connection of the process. Depends on mysql.h (the handle type),
// util's sha256.h and the handle functions of mylib.h (closing goes through them).
//
// The pool only keeps and counts handles: opening, resetting and checking a session is the
// connection's work (myconnpool.cpp). Idle sessions are closed lazily, by the pools' own calls.
#ifndef ZEL_MYSQL_MYPOOL_H
#define ZEL_MYSQL_MYPOOL_H

#include <mysql.h>
#include <stddef.h>
#include <stdint.h>

#include "sha256.h"

// The digest of one session's shape. Built from a per-process random salt and every part in
// turn, each part framed by its length, so that neither a password nor anything else is kept.
struct PoolKey {
  unsigned char digest[kSha256Size];
};

class PoolKeyBuilder {
 public:
  PoolKeyBuilder();  // salted
  void add(const void *pData, size_t uLen);
  void addText(const char *psz);  // null and "" alike
  void addNumber(int64_t iValue);
  void finish(PoolKey *pKey);

 private:
  Sha256 hash_;
};

// The limits of one pool, from the settings of the connect that made it (they are part of the
// key, so every connect of the pool gives the same).
struct PoolLimits {
  uint32_t uMaxSize;          // open sessions at most, 1 or more
  uint32_t uMinSize;          // idle sessions kept past their idle time
  uint32_t uIdleSeconds;      // an idle session is closed after this (0: never)
  uint32_t uLifetimeSeconds;  // a session is not reused after this from its opening (0: never)
};

// Milliseconds of a monotonic clock.
int64_t PoolNowMs();

// One session as it leaves and comes back to its pool.
struct PooledSession {
  MYSQL *pHandle = nullptr;    // null: the caller is to open a session in the place it holds
  int64_t iOpenedMs = 0;       // when it was opened
  int64_t iIdleSinceMs = 0;    // when it came back last
  char szHost[272] = {0};      // the "host:port" it is connected to
};

struct PoolCounts {
  uint32_t uOpen;     // sessions open or being opened, in use or idle
  uint32_t uIdle;     // waiting in the pool
  uint32_t uWaiting;  // connects waiting for a place
};

class SessionPool;

// The pool of key, made on first use with limits. Null when out of memory.
SessionPool *FindPool(const PoolKey &key, const PoolLimits &limits);

// The outcome of a checkout.
enum CheckoutResult {
  crIdleSession,  // *pSession is an idle session: the caller checks it before use
  crNewPlace,     // a place is held for a session the caller opens (then openedIn or leave)
  crTimedOut,     // every place stayed in use for uWaitSeconds
};

// Waits at most uWaitSeconds (0: without limit) for an idle session or a free place.
CheckoutResult Checkout(SessionPool *pPool, uint32_t uWaitSeconds, PooledSession *pSession);
// The session the caller opened in its place; the place stays held.
void OpenedIn(SessionPool *pPool, PooledSession *pSession, MYSQL *pHandle, const char *pszHost);
// A clean session back as idle; one past its lifetime is closed instead.
void GiveBack(SessionPool *pPool, const PooledSession &session);
// A session that must not be used again is closed (when there is one) and its place freed.
void Leave(SessionPool *pPool, MYSQL *pHandle);
// Whether the session has outlived its pool's ConnectionLifetime.
bool PastLifetime(const SessionPool *pPool, const PooledSession &session, int64_t iNowMs);
PoolCounts CountsOf(SessionPool *pPool);
const PoolLimits &LimitsOf(const SessionPool *pPool);

// Closes every idle session of every pool (the driver library going away, or a test).
void ClosePools();

#endif
