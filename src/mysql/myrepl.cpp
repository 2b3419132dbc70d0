// Replication-aware routing: the target check, GTID positions, and the connection's side (what
// a server is, recording a write's GTID and waiting for it on a replica).
#include "myrepl.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include <new>

#include "myconn.h"
#include "mylib.h"
#include "mypool.h"

// ---- What suits a target ------------------------------------------------------------------

const char *TargetMismatch(int32_t eTarget, const ServerState &state) {
  // Null means the server suits the target; otherwise the text is the reason to pass it over.
  // Stopped replication matters: a writable replica whose threads are not running (bReplica set,
  // bReadOnly and bReplicating clear) fails read-write, primary and read-only alike, and suits
  // only replica and prefer-replica.
  switch (eTarget) {
    case tsReadWrite:
      if (state.bReplica) return "a replica, so TargetSession=read-write passes it over";
      if (state.bReadOnly) return "read_only is on, so TargetSession=read-write passes it over";
      return nullptr;
    case tsReadOnly:
      return state.bReadOnly || state.bReplicating
                 ? nullptr
                 : "writable and not a running replica, so TargetSession=read-only passes it over";
    case tsPrimary:
      // Only the role counts here: a primary with read_only on still suits, while read-write
      // refuses it.
      return state.bReplica ? "a replica, so TargetSession=primary passes it over" : nullptr;
    case tsReplica:
      return state.bReplica ? nullptr : "not a replica, so TargetSession=replica passes it over";
    case tsPreferReplica:
      return state.bReplica ? nullptr
                            : "not a replica, so TargetSession=prefer-replica tries it last";
    default:
      // A target without a case of its own takes any server.
      return nullptr;
  }
}

// ---- GTID positions -----------------------------------------------------------------------

namespace {

// Digits up to the next '-', ',' or the end; false on none or an overflow.
bool ReadNumber(const char **pp, uint64_t uMax, uint64_t *puValue) {
  // The caller's pointer and value are written only on success, so a failed read moves nothing.
  const char *p = *pp;
  uint64_t u = 0;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t uDigit = static_cast<uint64_t>(*p - '0');
    // Tests before multiplying, so u cannot wrap. With uMax 4294967295 and u at 429496729, a next
    // digit 5 passes, as (4294967295 - 5) / 10 is 429496729; a 6 gives 429496728 and is refused.
    if (u > (uMax - uDigit) / 10) return false;
    u = u * 10 + uDigit;
  }
  *pp = p;
  *puValue = u;
  return true;
}

}  // namespace

// Takes a list such as "0-1-100,1-1-5" (domain-server-sequence) into the position, keeping the
// highest sequence of each domain. Holding 0-1-100, a merge of "0-2-90,1-1-5" leaves domain 0
// alone, adds domain 1 and reports a change. False means malformed text or too many domains.
bool GtidPosition::merge(const char *pszList, bool *pbChanged) {
  *pbChanged = false;
  // The work is done on a copy, so a list that fails halfway leaves the position as it was.
  GtidPosition next = *this;
  bool bChanged = false;
  const char *p = pszList;
  while (*p == ' ') ++p;
  if (!*p) return true;  // a session that wrote nothing yet
  for (;;) {
    uint64_t uDomain = 0, uServer = 0, uSequence = 0;
    // The order of the tests matters: each part is read only if the one before it was followed by
    // '-', and the first failure returns, so p is not used after stepping over a terminator.
    if (!ReadNumber(&p, UINT32_MAX, &uDomain) || *p++ != '-' ||
        !ReadNumber(&p, UINT32_MAX, &uServer) || *p++ != '-' ||
        !ReadNumber(&p, UINT64_MAX, &uSequence))
      return false;
    size_t i = 0;
    while (i < next.uCount && next.entries[i].uDomain != uDomain) ++i;
    const bool bNew = i == next.uCount;
    if (bNew) {
      if (next.uCount == MaxDomains) return false;
      next.entries[next.uCount++] = {static_cast<uint32_t>(uDomain), 0, 0};
    }
    // A replica has a domain's GTID once it has applied that sequence number there.
    Gtid &g = next.entries[i];
    // A new entry starts at sequence 0, so bNew is needed for a first GTID whose sequence is
    // itself 0. An equal or lower sequence changes nothing, and neither does its server number.
    if (bNew || uSequence > g.uSequence) {
      g.uServer = static_cast<uint32_t>(uServer);
      g.uSequence = uSequence;
      bChanged = true;
    }
    while (*p == ' ') ++p;
    if (!*p) break;
    // After a comma another GTID must follow: a trailing comma fails in the next ReadNumber.
    if (*p++ != ',') return false;
    while (*p == ' ') ++p;
  }
  *this = next;
  *pbChanged = bChanged;
  return true;
}

void GtidPosition::format(char *pszOut, size_t uSize) const {
  size_t n = 0;
  if (uSize) pszOut[0] = 0;
  // The test n < uSize also keeps uSize - n from wrapping below zero.
  for (size_t i = 0; i < uCount && n < uSize; ++i) {
    int iWritten = snprintf(pszOut + n, uSize - n, "%s%" PRIu32 "-%" PRIu32 "-%" PRIu64,
                            i ? "," : "", entries[i].uDomain, entries[i].uServer,
                            entries[i].uSequence);
    if (iWritten < 0) break;
    // snprintf returns the length the text would have needed, so n can pass uSize, which ends the
    // loop with a cut but terminated text. With uSize 8, "0-1-100" fills 7 characters; the next
    // ",1-1-5" writes only a terminator and takes n to 13.
    n += static_cast<size_t>(iWritten);
  }
}

ReplicaPosition *ReplicaPosition::create() { return new (std::nothrow) ReplicaPosition(); }

void ReplicaPosition::release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder, which deletes
  // the object. It must not be touched after release().
  if (uRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool ReplicaPosition::note(const char *pszList) {
  std::lock_guard<std::mutex> guard(lock);
  bool bChanged = false;
  if (!position.merge(pszList, &bChanged)) return false;
  // The generation moves only when the position really advanced; a GTID seen again does not send
  // the replicas' sessions into another wait.
  if (bChanged) uGeneration.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

uint64_t ReplicaPosition::snapshot(char *pszOut, size_t uSize) {
  // Text and generation are taken under the same lock that note() holds, so the number returned
  // belongs to exactly the position written out.
  std::lock_guard<std::mutex> guard(lock);
  position.format(pszOut, uSize);
  return uGeneration.load(std::memory_order_acquire);
}

// ---- The kept login -----------------------------------------------------------------------

void WipeText(char *psz) {
  if (!psz) return;
  // Volatile keeps the compiler from dropping stores to memory that is about to be freed.
  volatile char *p = psz;
  while (*p) *p++ = 0;
  free(psz);
}

namespace {

char *CopyOrNull(const char *psz, bool *pbFailed) {
  if (!psz) return nullptr;
  char *pszCopy = strdup(psz);
  // The flag is set but not cleared here, so one flag can gather the outcome of several copies. A
  // null input gives null without counting as a failure.
  if (!pszCopy) *pbFailed = true;
  return pszCopy;
}

// Goes by length, unlike WipeText, because masked or random bytes may hold zeros anywhere.
void WipeBytes(unsigned char *p, size_t uLen) {
  volatile unsigned char *q = p;
  for (size_t i = 0; i < uLen; ++i) q[i] = 0;
}

}  // namespace

bool KeptLogin::keep(const char *pszUserIn, const char *pszPassword, const char *pszDatabaseIn) {
  // Frees the old login before the new one is copied, so the arguments must not point into this
  // object.
  drop();
  bool bFailed = false;
  pszUser = CopyOrNull(pszUserIn, &bFailed);
  pszDatabase = CopyOrNull(pszDatabaseIn, &bFailed);
  bPassword = pszPassword != nullptr;
  // The terminator is counted and masked too. An empty password thus has length 1 and stays
  // distinct from a null one, which has length 0 and no buffers.
  uLen = pszPassword ? strlen(pszPassword) + 1 : 0;
  if (uLen) {
    pMasked = static_cast<unsigned char *>(malloc(uLen));
    pPad = static_cast<unsigned char *>(malloc(uLen));
    if (!pMasked || !pPad) bFailed = true;
    // The pad is random; a short read leaves zeros, which mask nothing, so it counts as failed.
    size_t uGot = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on until the pad is full.
    while (!bFailed && uGot < uLen) {
      ssize_t n = getrandom(pPad + uGot, uLen - uGot, 0);
      if (n <= 0) bFailed = true;
      else uGot += static_cast<size_t>(n);
    }
    for (size_t i = 0; !bFailed && i < uLen; ++i)
      pMasked[i] = static_cast<unsigned char>(pszPassword[i]) ^ pPad[i];
  }
  if (bFailed) {
    // Whatever was allocated before the failure is wiped and freed: the login is kept whole or not
    // at all.
    drop();
    return false;
  }
  bKept = true;
  return true;
}

void KeptLogin::drop() {
  WipeText(pszUser);
  WipeText(pszDatabase);
  // Wiping needs uLen, so it comes before the reset below. The pointers are nulled afterwards,
  // which makes a second drop() harmless.
  if (pMasked) WipeBytes(pMasked, uLen);
  if (pPad) WipeBytes(pPad, uLen);
  free(pMasked);
  free(pPad);
  pszUser = pszDatabase = nullptr;
  pMasked = pPad = nullptr;
  uLen = 0;
  bPassword = bKept = false;
}

char *KeptLogin::password() const {
  if (!bPassword || !uLen) return nullptr;
  char *psz = static_cast<char *>(malloc(uLen));
  if (!psz) return nullptr;
  // The same XOR undoes the mask: a byte 0x61 under pad 0x5A is stored as 0x3B, and 0x3B ^ 0x5A is
  // 0x61 again. The terminator comes back the same way. The caller owns the plain text and has to
  // wipe it, as moveToPrimary does through WipeText.
  for (size_t i = 0; i < uLen; ++i) psz[i] = static_cast<char>(pMasked[i] ^ pPad[i]);
  return psz;
}

// ---- The connection's side ----------------------------------------------------------------

namespace {

const char kReadOnlyQuery[] = "SELECT @@global.read_only";
// MariaDB first (every source, named or not), then MySQL's names old and new.
const char *const kReplicaStatusQueries[] = {"SHOW ALL SLAVES STATUS", "SHOW REPLICA STATUS",
                                             "SHOW SLAVE STATUS"};
// Readable without privileges on MariaDB: the sources whose threads run.
const char kSlavesRunningQuery[] = "SHOW GLOBAL STATUS LIKE 'Slaves_running'";

constexpr unsigned kErrSyntax = 1064;

bool IsThreadRunning(const char *pszState) {
  // A thread still trying to reach its source counts as running, so a replica does not lose its
  // role over a broken link.
  return pszState && (strcmp(pszState, "Yes") == 0 || strcmp(pszState, "Connecting") == 0 ||
                      strcmp(pszState, "Preparing") == 0);
}

}  // namespace

const char *MYSQLConnection::readServerState(ServerState *pState, char *szWhy, size_t uSize) {
  *pState = ServerState();
  // Null is success. On failure the returned text may be a literal or szWhy, so callers use the
  // return value and not the buffer.
  if (!pmysql_store_result) return "the client library cannot read the server's role";
  MYSQL_RES *pResult = runOwnQuery(kReadOnlyQuery);
  if (!pResult) {
    snprintf(szWhy, uSize, "read_only not readable: %s", pmysql_error(pConnection));
    return szWhy;
  }
  sqlTrace(kMsgFetchRow, 0);
  MYSQL_ROW row = pmysql_fetch_row(pResult);
  // Read before the result is freed, since the row's memory belongs to it. A missing row or a NULL
  // counts as not read-only.
  pState->bReadOnly = row && row[0] && strcmp(row[0], "0") != 0;
  freeOwnResult(pResult);

  for (const char *pszQuery : kReplicaStatusQueries) {
    pResult = runOwnQuery(pszQuery);
    if (!pResult) {
      unsigned uErrno = pmysql_errno ? pmysql_errno(pConnection) : 0;
      // Only a syntax error moves on to the next name. Any other error, or all names refused,
      // leads to the Slaves_running query below.
      if (uErrno == kErrSyntax) continue;  // another server's name for it
      break;                               // no privilege, most likely: the status below
    }
    // The columns by name: their positions differ between servers and versions.
    int iIo = -1, iSql = -1, iHost = -1;
    unsigned uFields = pmysql_field_count(pConnection);
    for (unsigned i = 0; i < uFields; ++i) {
      sqlTrace(kMsgFetchField, 0);
      MYSQL_FIELD *pField = pmysql_fetch_field(pResult);
      if (!pField || !pField->name) continue;
      const char *pszName = pField->name;
      if (!strcmp(pszName, "Slave_IO_Running") || !strcmp(pszName, "Replica_IO_Running"))
        iIo = static_cast<int>(i);
      else if (!strcmp(pszName, "Slave_SQL_Running") || !strcmp(pszName, "Replica_SQL_Running"))
        iSql = static_cast<int>(i);
      else if (!strcmp(pszName, "Master_Host") || !strcmp(pszName, "Source_Host"))
        iHost = static_cast<int>(i);
    }
    for (;;) {
      sqlTrace(kMsgFetchRow, 0);
      row = pmysql_fetch_row(pResult);
      if (!row) break;
      // A row with an empty source host does not make a replica by itself; without a host column,
      // any row does.
      if (iHost < 0 || (row[iHost] && row[iHost][0])) pState->bReplica = true;
      // One running thread of the two is enough, and over several sources one such row is enough.
      if ((iIo >= 0 && IsThreadRunning(row[iIo])) || (iSql >= 0 && IsThreadRunning(row[iSql])))
        pState->bReplicating = pState->bReplica = true;
    }
    freeOwnResult(pResult);
    // An answer without rows ends here too: the server was readable and has no source, so the
    // flags stay false.
    return nullptr;
  }

  // Without the right to see the sources, a running one still shows in the status.
  pResult = runOwnQuery(kSlavesRunningQuery);
  if (!pResult) {
    snprintf(szWhy, uSize, "replication state not readable: %s", pmysql_error(pConnection));
    return szWhy;
  }
  sqlTrace(kMsgFetchRow, 0);
  row = pmysql_fetch_row(pResult);
  if (row && row[1] && atoi(row[1]) > 0) pState->bReplica = pState->bReplicating = true;
  freeOwnResult(pResult);
  return nullptr;
}

const char *MYSQLConnection::checkTarget(int32_t eTarget, char *szWhy, size_t uSize) {
  ServerState state;
  const char *pszWhy = readServerState(&state, szWhy, uSize);
  if (pszWhy) return pszWhy;
  // The state is stored even when the server does not suit the target; a failed read above leaves
  // the earlier one in place.
  serverState = state;
  bServerStateKnown = true;
  return TargetMismatch(eTarget, state);
}

void MYSQLConnection::setReplicaPosition(ReplicaPosition *pPosition) {
  // The new reference is taken before the old one is released, so setting the same position again
  // cannot delete it in between.
  if (pPosition) pPosition->addRef();
  if (pReplicaPosition) pReplicaPosition->release();
  pReplicaPosition = pPosition;
}

SQLResult MYSQLConnection::startReplicaSession(const char *pszUser, const char *pszPassword,
                                               const char *pszDatabase) {
  // Reset before the early return, so that nothing of an earlier session survives when waiting is
  // switched off.
  bTracksGtid = false;
  uWaitedGeneration = 0;
  fallbackLogin.drop();
  if (settings.iReplicaWaitTimeout <= 0) return ZEL_OK;
  const int32_t eTarget = settings.eTargetSession;
  if (RecordsWrites(eTarget)) {
    if (!pmysql_session_track_get_first || !pmysql_session_track_get_next) {
      ownError.set("ReplicaWaitTimeout: the client library cannot read session tracking");
      return ZEL_ERR_NOTLOADED;
    }
    // The server names each write's GTID in its answer; nothing more is sent per statement.
    // Naming @@last_gtid makes a server without it (MySQL) refuse at once.
    static const char kTrack[] =
        "SET SESSION session_track_system_variables = CONCAT_WS(',', "
        "NULLIF(@@session.session_track_system_variables, ''), "
        "CONCAT('last_gtid', LEFT(@@session.last_gtid, 0)))";
    // CONCAT_WS skips NULL, and NULLIF turns an empty list into NULL, so no stray comma appears:
    // "autocommit" becomes "autocommit,last_gtid", an empty list just "last_gtid". LEFT(..., 0)
    // adds no text and only makes the server look the variable up.
    if (sendStatement(kTrack) != 0) {
      ownError.set("ReplicaWaitTimeout: %s cannot report the GTID of a write (MariaDB 10.3 or "
                   "later is needed): %s",
                   szConnectedHost, pmysql_error(pConnection));
      return ZEL_ERR_NOTSUPPORTED;
    }
    bTracksGtid = true;
  }
  // The login is needed only where awaitWrites may move away: under prefer-replica, on a server
  // that is a replica.
  if (eTarget == tsPreferReplica && bServerStateKnown && serverState.bReplica &&
      !fallbackLogin.keep(pszUser, pszPassword, pszDatabase))
    return failed(ZEL_ERR_NOMEMORY);
  return ZEL_OK;
}

void MYSQLConnection::noteWrites() {
  if (!bTracksGtid || !pConnection || !pReplicaPosition) return;
  const char *pData = nullptr;
  size_t uLen = 0;
  // Name and value alternate: the value after "last_gtid" is the session's last GTID.
  bool bName = true, bGtid = false;
  for (int iRc = pmysql_session_track_get_first(pConnection, SESSION_TRACK_SYSTEM_VARIABLES,
                                                &pData, &uLen);
       iRc == 0;
       iRc = pmysql_session_track_get_next(pConnection, SESSION_TRACK_SYSTEM_VARIABLES, &pData,
                                           &uLen)) {
    if (bName) {
      // The tracked data comes with a length, not as terminated text, hence the length test and
      // memcmp.
      bGtid = uLen == 9 && memcmp(pData, "last_gtid", 9) == 0;
    } else if (bGtid && uLen < GtidPosition::MaxText) {
      char szGtid[GtidPosition::MaxText];
      // Copied to gain the terminator that note() relies on; the length test above leaves room for
      // it.
      memcpy(szGtid, pData, uLen);
      szGtid[uLen] = 0;
      pReplicaPosition->note(szGtid);
    }
    // Flips for skipped entries too; otherwise names and values would change places for the rest
    // of the loop.
    bName = !bName;
  }
}

SQLResult MYSQLConnection::awaitWrites(const char **ppszError) {
  if (settings.iReplicaWaitTimeout <= 0 || !pReplicaPosition || !pConnection ||
      pStreamingCommand || !WaitsForWrites(settings.eTargetSession) || !bServerStateKnown ||
      !serverState.bReplica)
    return ZEL_OK;
  // Nothing was written since the last successful wait, so the statement costs no extra round
  // trip.
  if (pReplicaPosition->generation() == uWaitedGeneration) return ZEL_OK;
  if (!pmysql_store_result) {
    *ppszError = "ReplicaWaitTimeout: the client library cannot read the answer of a wait";
    return ZEL_ERR_NOTLOADED;
  }
  char szPosition[GtidPosition::MaxText];
  const uint64_t uGeneration = pReplicaPosition->snapshot(szPosition, sizeof szPosition);
  if (!szPosition[0]) {
    uWaitedGeneration = uGeneration;
    return ZEL_OK;
  }
  const int iSeconds = settings.iReplicaWaitTimeout;
  char szWait[sizeof szPosition + 64];
  // The position is formatted from numbers and holds only digits, '-' and ',', so it needs no
  // escaping. The fixed text is 29 characters and the seconds at most 10 digits, within the 64
  // added to the buffer.
  snprintf(szWait, sizeof szWait, "SELECT MASTER_GTID_WAIT('%s', %d)", szPosition, iSeconds);
  MYSQL_RES *pResult = runOwnQuery(szWait);
  if (!pResult) {
    snprintf(szReplicaError, sizeof szReplicaError, "ReplicaWaitTimeout: waiting on %s failed: %s",
             szConnectedHost, pmysql_error(pConnection));
    *ppszError = szReplicaError;
    return ZEL_ERR_CONNECTFAILED;
  }
  sqlTrace(kMsgFetchRow, 0);
  MYSQL_ROW row = pmysql_fetch_row(pResult);
  // 0: applied; -1: the time ran out; NULL: the server could not wait.
  const bool bApplied = row && row[0] && strcmp(row[0], "0") == 0;
  const bool bTimedOut = row && row[0] && strcmp(row[0], "-1") == 0;
  freeOwnResult(pResult);
  if (bApplied) {
    // Stores the generation of the snapshot, not the current one: a write noted during the wait
    // makes the next call wait again.
    uWaitedGeneration = uGeneration;
    return ZEL_OK;
  }
  char szHost[sizeof szConnectedHost];
  memcpy(szHost, szConnectedHost, sizeof szHost);
  // Only a timeout can lead to a move. It also needs prefer-replica, a kept login and no open
  // transaction, since a transaction lives in the replica's session and could not follow.
  if (!bTimedOut) {
    snprintf(szReplicaError, sizeof szReplicaError,
             "ReplicaWaitTimeout: %s cannot wait for %.200s", szHost, szPosition);
  } else if (settings.eTargetSession == tsPreferReplica && !bInTransaction &&
             fallbackLogin.kept()) {
    // The statement goes to the primary instead; the session stays there.
    SQLResult rc = moveToPrimary();
    if (rc == ZEL_OK) return ZEL_OK;
    snprintf(szReplicaError, sizeof szReplicaError,
             "ReplicaWaitTimeout: %s has not applied %.200s within %d s, and no primary "
             "answered: %s",
             szHost, szPosition, iSeconds, ownError.text() ? ownError.text() : "");
  } else {
    snprintf(szReplicaError, sizeof szReplicaError,
             "ReplicaWaitTimeout: %s has not applied %.200s within %d s", szHost, szPosition,
             iSeconds);
  }
  *ppszError = szReplicaError;
  return ZEL_ERR_CONNECTFAILED;
}

SQLResult MYSQLConnection::moveToPrimary() {
  // Each failed attempt disconnects, which wipes the kept login: these copies live until the
  // move is over.
  bool bFailed = false;
  // The destructor wipes and frees each copy on every way out of the method.
  struct Wipe {
    char *psz;
    ~Wipe() { WipeText(psz); }
  } password{fallbackLogin.password()},
      user{CopyOrNull(fallbackLogin.user(), &bFailed)},
      database{CopyOrNull(fallbackLogin.database(), &bFailed)};
  if (bFailed) return failed(ZEL_ERR_NOMEMORY);

  // The replica's handle stays open beside the new one: results and prepared statements of
  // this connection's commands still refer to it.
  MYSQL *pReplica = pConnection;
  const ServerState replicaState = serverState;
  char szReplicaHost[sizeof szConnectedHost];
  memcpy(szReplicaHost, szConnectedHost, sizeof szReplicaHost);
  // From here only pReplica holds the replica's handle. Both ends below must store it, as
  // pRetiredHandle or back in pConnection, or it would be lost.
  pConnection = nullptr;
  ownError.clear();
  // The attempts are no pooled sessions: a failed one is closed, not given back.
  const bool bWasPooled = bPooled;
  bPooled = false;
  SQLResult rc = connectHosts(user.psz, password.psz, database.psz, tsPrimary);
  if (rc == ZEL_OK) {
    // A pooled replica session leaves its pool: its place is freed, the handle stays ours.
    if (bWasPooled) Leave(pLastPool, nullptr);
    // One retired handle is kept at a time, so an earlier one is closed before its pointer is
    // overwritten.
    CloseClientHandle(pRetiredHandle);
    pRetiredHandle = pReplica;
    fallbackLogin.drop();
    return ZEL_OK;
  }
  // No primary: the session stays on its replica, and may try again after the next wait.
  CloseClientHandle(pConnection);
  // Handle, pool flag, state and host name go back together, as they describe one session; a
  // pooled replica still holds its place.
  pConnection = pReplica;
  bPooled = bWasPooled;
  serverState = replicaState;
  bServerStateKnown = true;
  memcpy(szConnectedHost, szReplicaHost, sizeof szConnectedHost);
  // If this fails for lack of memory, no login is kept, and a later timeout is reported without
  // trying a move.
  fallbackLogin.keep(user.psz, password.psz, database.psz);
  return rc;
}

SQLResult MYSQLConnection::serverRole(const char **ppszRole) {
  if (!pConnection) return ZEL_ERR_INVALIDHNDL;
  // While a stream holds the connection, what connect found is the answer.
  if (pStreamingCommand) {
    if (!bServerStateKnown) return kStreamBusy;
    *ppszRole = RoleName(serverState);
    return ZEL_OK;
  }
  char szWhy[200];
  ServerState state;
  if (const char *pszWhy = readServerState(&state, szWhy, sizeof szWhy)) {
    ownError.set("ServerRole: %s", pszWhy);
    return ZEL_ERR_CONNECTFAILED;
  }
  // The fresh state also steers awaitWrites: a replica promoted since connect is no longer waited
  // on.
  serverState = state;
  bServerStateKnown = true;
  *ppszRole = RoleName(state);
  return ZEL_OK;
}
