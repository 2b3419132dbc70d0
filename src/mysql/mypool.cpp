// The process-wide pools of client sessions: places counted under each pool's lock, idle
// sessions kept newest last, and a registry that closes what is idle when the library goes.
#include "mypool.h"

#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "mylib.h"

namespace {

// Drawn once a process: a digest of the same password differs from one process to the next.
unsigned char gSalt[32];
std::once_flag gSaltOnce;

void DrawSalt() {
  size_t uHave = 0;
  while (uHave < sizeof gSalt) {
    ssize_t n = getrandom(gSalt + uHave, sizeof gSalt - uHave, 0);
    if (n <= 0) break;
    uHave += static_cast<size_t>(n);
  }
  if (uHave == sizeof gSalt) return;
  // No kernel randomness: the time and addresses still make the digests this process's own.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  Sha256 h;
  h.update(&ts, sizeof ts);
  void *p = &ts;
  h.update(&p, sizeof p);
  h.finish(gSalt);
}

}  // namespace

PoolKeyBuilder::PoolKeyBuilder() {
  std::call_once(gSaltOnce, DrawSalt);
  hash_.update(gSalt, sizeof gSalt);
}

void PoolKeyBuilder::add(const void *pData, size_t uLen) {
  uint64_t uFrame = uLen;
  hash_.update(&uFrame, sizeof uFrame);
  hash_.update(pData, uLen);
}

void PoolKeyBuilder::addText(const char *psz) { add(psz ? psz : "", psz ? strlen(psz) : 0); }

void PoolKeyBuilder::addNumber(int64_t iValue) { add(&iValue, sizeof iValue); }

void PoolKeyBuilder::finish(PoolKey *pKey) { hash_.finish(pKey->digest); }

int64_t PoolNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SessionPool {
 public:
  PoolKey key;
  PoolLimits limits;
  std::mutex lock;
  std::condition_variable freed;  // a session came back or a place came free
  std::vector<PooledSession> idle;
  uint32_t uOpen = 0;     // places held: sessions in use, idle, being opened or being closed
  uint32_t uWaiting = 0;
  bool bClosed = false;   // the registry is gone: what comes back is closed
};

namespace {

// Every pool of the process. Pools live as long as the library; the registry's end closes
// their idle sessions, and a pool still lent out at that point goes with its last session.
class Registry {
 public:
  ~Registry();
  std::mutex lock;
  std::vector<SessionPool *> pools;
  int64_t iLastSweepMs = 0;
};

Registry gRegistry;

// Idle sessions past their idle time (beyond the pool's minimum) or lifetime leave the idle
// list into *pClosing; their places stay held until they are closed.
void TakeExpired(SessionPool *pPool, int64_t iNowMs, std::vector<MYSQL *> *pClosing) {
  const PoolLimits &l = pPool->limits;
  uint32_t uKept = pPool->uOpen;
  // Oldest first: the list is in the order the sessions came back.
  for (size_t i = 0; i < pPool->idle.size();) {
    const PooledSession &s = pPool->idle[i];
    bool bIdleOut = l.uIdleSeconds > 0 && iNowMs - s.iIdleSinceMs >= 1000LL * l.uIdleSeconds &&
                    uKept > l.uMinSize;
    if (bIdleOut || PastLifetime(pPool, s, iNowMs)) {
      pClosing->push_back(s.pHandle);
      --uKept;
      pPool->idle.erase(pPool->idle.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Closes the sessions outside the lock (a close talks to the server), then frees their places.
void CloseAndFree(SessionPool *pPool, std::vector<MYSQL *> &closing) {
  if (closing.empty()) return;
  for (MYSQL *pHandle : closing) CloseClientHandle(pHandle);
  bool bGone;
  {
    std::lock_guard<std::mutex> guard(pPool->lock);
    pPool->uOpen -= static_cast<uint32_t>(closing.size());
    bGone = pPool->bClosed && pPool->uOpen == 0;
  }
  pPool->freed.notify_all();
  closing.clear();
  if (bGone) delete pPool;
}

// Idle time is looked at lazily: at most once a second, by whichever connect comes.
void SweepAll(int64_t iNowMs) {
  std::vector<SessionPool *> pools;
  {
    std::lock_guard<std::mutex> guard(gRegistry.lock);
    if (iNowMs - gRegistry.iLastSweepMs < 1000) return;
    gRegistry.iLastSweepMs = iNowMs;
    pools = gRegistry.pools;
  }
  std::vector<MYSQL *> closing;
  for (SessionPool *pPool : pools) {
    {
      std::lock_guard<std::mutex> guard(pPool->lock);
      TakeExpired(pPool, iNowMs, &closing);
    }
    CloseAndFree(pPool, closing);
  }
}

Registry::~Registry() {
  for (SessionPool *pPool : pools) {
    std::vector<MYSQL *> closing;
    bool bLentOut;
    {
      std::lock_guard<std::mutex> guard(pPool->lock);
      pPool->bClosed = true;
      for (const PooledSession &s : pPool->idle) closing.push_back(s.pHandle);
      pPool->idle.clear();
      bLentOut = pPool->uOpen > closing.size();
    }
    // A pool with sessions still lent out goes when the last of them comes back.
    if (bLentOut) {
      CloseAndFree(pPool, closing);
    } else {
      for (MYSQL *pHandle : closing) CloseClientHandle(pHandle);
      delete pPool;
    }
  }
  pools.clear();
}

}  // namespace

SessionPool *FindPool(const PoolKey &key, const PoolLimits &limits) {
  std::lock_guard<std::mutex> guard(gRegistry.lock);
  for (SessionPool *pPool : gRegistry.pools)
    if (memcmp(pPool->key.digest, key.digest, sizeof key.digest) == 0) return pPool;
  SessionPool *pPool = new (std::nothrow) SessionPool();
  if (!pPool) return nullptr;
  pPool->key = key;
  pPool->limits = limits;
  try {
    gRegistry.pools.push_back(pPool);
  } catch (...) {
    delete pPool;
    return nullptr;
  }
  return pPool;
}

CheckoutResult Checkout(SessionPool *pPool, uint32_t uWaitSeconds, PooledSession *pSession) {
  int64_t iNowMs = PoolNowMs();
  SweepAll(iNowMs);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(uWaitSeconds);
  std::vector<MYSQL *> closing;
  CheckoutResult result;
  {
    std::unique_lock<std::mutex> guard(pPool->lock);
    for (;;) {
      // A session past its lifetime is never handed out, whatever the sweep's timing.
      while (!pPool->idle.empty() && PastLifetime(pPool, pPool->idle.back(), iNowMs)) {
        closing.push_back(pPool->idle.back().pHandle);
        pPool->idle.pop_back();
      }
      if (!pPool->idle.empty()) {
        // The newest: the one most likely still alive, and the older ones may idle out.
        *pSession = pPool->idle.back();
        pPool->idle.pop_back();
        result = crIdleSession;
        break;
      }
      if (pPool->uOpen < pPool->limits.uMaxSize) {
        ++pPool->uOpen;
        *pSession = PooledSession();
        result = crNewPlace;
        break;
      }
      // Places of sessions being closed come free by themselves: wait for them too.
      if (!closing.empty()) {
        guard.unlock();
        CloseAndFree(pPool, closing);
        guard.lock();
        continue;
      }
      ++pPool->uWaiting;
      bool bTimedOut = false;
      if (uWaitSeconds == 0)
        pPool->freed.wait(guard);
      else
        bTimedOut = pPool->freed.wait_until(guard, deadline) == std::cv_status::timeout;
      --pPool->uWaiting;
      iNowMs = PoolNowMs();
      if (bTimedOut && pPool->idle.empty() && pPool->uOpen >= pPool->limits.uMaxSize) {
        result = crTimedOut;
        break;
      }
    }
  }
  CloseAndFree(pPool, closing);
  return result;
}

void OpenedIn(SessionPool *pPool, PooledSession *pSession, MYSQL *pHandle, const char *pszHost) {
  (void)pPool;
  pSession->pHandle = pHandle;
  pSession->iOpenedMs = PoolNowMs();
  pSession->iIdleSinceMs = pSession->iOpenedMs;
  snprintf(pSession->szHost, sizeof pSession->szHost, "%s", pszHost);
}

void GiveBack(SessionPool *pPool, const PooledSession &session) {
  int64_t iNowMs = PoolNowMs();
  std::vector<MYSQL *> closing;
  {
    std::lock_guard<std::mutex> guard(pPool->lock);
    if (pPool->bClosed || PastLifetime(pPool, session, iNowMs)) {
      closing.push_back(session.pHandle);
    } else {
      try {
        pPool->idle.push_back(session);
        pPool->idle.back().iIdleSinceMs = iNowMs;
      } catch (...) {
        closing.push_back(session.pHandle);
      }
    }
  }
  if (closing.empty())
    pPool->freed.notify_one();
  else
    CloseAndFree(pPool, closing);
}

void Leave(SessionPool *pPool, MYSQL *pHandle) {
  if (pHandle) CloseClientHandle(pHandle);
  bool bGone;
  {
    std::lock_guard<std::mutex> guard(pPool->lock);
    --pPool->uOpen;
    bGone = pPool->bClosed && pPool->uOpen == 0;
  }
  pPool->freed.notify_one();
  if (bGone) delete pPool;
}

bool PastLifetime(const SessionPool *pPool, const PooledSession &session, int64_t iNowMs) {
  uint32_t uLifetime = pPool->limits.uLifetimeSeconds;
  return uLifetime > 0 && iNowMs - session.iOpenedMs >= 1000LL * uLifetime;
}

PoolCounts CountsOf(SessionPool *pPool) {
  std::lock_guard<std::mutex> guard(pPool->lock);
  return PoolCounts{pPool->uOpen, static_cast<uint32_t>(pPool->idle.size()), pPool->uWaiting};
}

const PoolLimits &LimitsOf(const SessionPool *pPool) { return pPool->limits; }

void ClosePools() {
  std::vector<SessionPool *> pools;
  {
    std::lock_guard<std::mutex> guard(gRegistry.lock);
    pools = gRegistry.pools;
  }
  std::vector<MYSQL *> closing;
  for (SessionPool *pPool : pools) {
    {
      std::lock_guard<std::mutex> guard(pPool->lock);
      for (const PooledSession &s : pPool->idle) closing.push_back(s.pHandle);
      pPool->idle.clear();
    }
    CloseAndFree(pPool, closing);
  }
}
