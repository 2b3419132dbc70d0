// The pooled side of connect and disconnect (Pooling=1): the pool's key, handing a session out
// again (checked, reset and set up as a new one would be) and taking it back.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "mypool.h"
#include "myconn.h"
#include "myhosts.h"
#include "mylib.h"

namespace {

constexpr char kMsgReused[] = "MySQL - session reused from the pool";
constexpr char kMsgReturned[] = "MySQL - session returned to the pool";

// After this long idle a session is pinged before it is handed out: a server restart or an
// idle time-out on its side would otherwise reach the host as its first statement's failure.
constexpr int64_t kPingAfterMs = 1000;

// The character set the client library reads and escapes by, through its public call.
const char *LibraryCharset(MYSQL *pHandle) {
  return pmysql_character_set_name ? pmysql_character_set_name(pHandle) : nullptr;
}

// Runs one statement on a handed-out session and drops whatever results it has.
bool RunAndDrop(MYSQL *pHandle, const char *pszStatement) {
  if (pmysql_real_query(pHandle, pszStatement, strlen(pszStatement)) != 0) return false;
  for (;;) {
    if (pmysql_store_result) {
      MYSQL_RES *pResult = pmysql_store_result(pHandle);
      if (pResult) pmysql_free_result(pResult);
    }
    if (!pmysql_next_result || pmysql_next_result(pHandle) != 0) break;
  }
  return !pmysql_errno || pmysql_errno(pHandle) == 0;
}

}  // namespace

void MYSQLConnection::makePoolKey(const char *pszUser, const char *pszPassword,
                                  const char *pszDatabase, PoolKey *pKey) const {
  PoolKeyBuilder key;
  // A missing text and an empty one are not the same to the library.
  for (const char *psz : {pszUser, pszPassword, pszDatabase}) {
    key.addNumber(psz != nullptr);
    key.addText(psz);
  }
  // What openHandle and connectHosts read besides the settings.
  key.addText(szHostName);
  key.addText(szServerPort);
  key.addText(szClientCharset);
  key.addNumber(iUnicodeConnection);
  key.addNumber(bEncrypt);
  key.addNumber(bCompress);
  key.addNumber(ConnectionTimeout);
  key.addText(szClientAppName);
  key.addText(szClientHostName);
  // Every setting by its row, so that a new row is part of the key without more code here.
  const char *pBase = reinterpret_cast<const char *>(&settings);
  for (size_t i = 0; i < kSettingRowCount; ++i) {
    const SettingRow &row = kSettingRows[i];
    if (row.eKind == skText || row.eKind == skPath)
      key.addText(pBase + row.uOffset);
    else
      key.addNumber(*reinterpret_cast<const int32_t *>(pBase + row.uOffset));
  }
  key.addNumber(settings.bTlsAsked);
  key.finish(pKey);
}

SQLResult MYSQLConnection::connectPooled(const char *pszUser, const char *pszPassword,
                                         const char *pszDatabase) {
  if (!pmysql_reset_connection || !pmysql_ping) {
    ownError.set("Pooling: the client library cannot reset a session (it has no "
                 "mysql_reset_connection)");
    return ZEL_ERR_NOTLOADED;
  }
  PoolKey key;
  makePoolKey(pszUser, pszPassword, pszDatabase, &key);
  PoolLimits limits{static_cast<uint32_t>(settings.iMaxPoolSize),
                    static_cast<uint32_t>(settings.iMinPoolSize),
                    static_cast<uint32_t>(settings.iIdleTimeout),
                    static_cast<uint32_t>(settings.iLifetime)};
  SessionPool *pPool = FindPool(key, limits);
  if (!pPool) return failed(ZEL_ERR_NOMEMORY);
  pLastPool = pPool;

  // Each failed reuse closes one idle session, so the idle ones cannot keep it going for long;
  // the bound is for sessions that keep coming back broken.
  for (uint32_t uTry = 0; uTry <= limits.uMaxSize + 1; ++uTry) {
    PooledSession session;
    switch (Checkout(pPool, ConnectionTimeout, &session)) {
      case crTimedOut:
        ownError.set("Pooling: all %u sessions of the pool (MaxPoolSize) stayed in use for %u "
                     "seconds",
                     static_cast<unsigned>(limits.uMaxSize),
                     static_cast<unsigned>(ConnectionTimeout));
        return ZEL_ERR_CONNECTFAILED;
      case crNewPlace: {
        SQLResult rc = connectHosts(pszUser, pszPassword, pszDatabase, settings.eTargetSession);
        if (rc != ZEL_OK) {
          // The handle stays with the connection for its message; the place is free again.
          Leave(pPool, nullptr);
          return rc;
        }
        OpenedIn(pPool, &session, pConnection, szConnectedHost);
        pooledSession = session;
        bPooled = true;
        return ZEL_OK;
      }
      case crIdleSession:
        pConnection = session.pHandle;
        if (readyForReuse(session)) {
          snprintf(szConnectedHost, sizeof szConnectedHost, "%s", session.szHost);
          pooledSession = session;
          bPooled = true;
          sqlTrace(kMsgReused, 0);
          return ZEL_OK;
        }
        // Dead or unusable: gone, and its failure is not this connect's.
        pConnection = nullptr;
        ownError.clear();
        sqlTrace(kMsgClose, 0);
        Leave(pPool, session.pHandle);
        break;
    }
  }
  ownError.set("Pooling: no session of the pool could be used or opened");
  return ZEL_ERR_CONNECTFAILED;
}

bool MYSQLConnection::readyForReuse(const PooledSession &session) {
  MYSQL *pHandle = pConnection;
  if (PoolNowMs() - session.iIdleSinceMs > kPingAfterMs) {
    sqlTrace(kMsgPing, 0);
    if (pmysql_ping(pHandle) != 0) return false;
  }
  // The reset put the server back on the character set of the login, but the library keeps
  // the one a host's SET NAMES gave it, and escapes by it: both must be ours again. A connect
  // that named a character set sends SET NAMES as a new session would.
  const char *pszCharset = szClientCharset[0] ? szClientCharset : kDefaultClientCharset;
  const char *pszLibrary = LibraryCharset(pHandle);
  if (szClientCharset[0] || !pszLibrary || !EqualsIgnoreCase(pszLibrary, pszCharset)) {
    if (pmysql_set_character_set) {
      sqlTrace(kMsgSetCharacterSet, 0);
      if (pmysql_set_character_set(pHandle, pszCharset) != 0) return false;
    } else {
      char szSetNames[sizeof "SET NAMES " + sizeof szClientCharset];
      snprintf(szSetNames, sizeof szSetNames, "SET NAMES %s", pszCharset);
      sqlTrace(szSetNames, 0);
      sqlTrace(kMsgRealQuery, 0);
      if (!RunAndDrop(pHandle, szSetNames)) return false;
    }
  }
  // The reset dropped what the init commands set up, and the library runs them only at login:
  // InitCommand and those of an option file, in the library's order.
  char **ppCommands = nullptr;
  unsigned int uCommands = 0;
  const char *pszOnly = settings.szInitCommand;
  if (!pmysql_get_optionv ||
      pmysql_get_optionv(pHandle, MYSQL_INIT_COMMAND, &ppCommands, &uCommands) != 0) {
    ppCommands = nullptr;
    uCommands = pszOnly[0] ? 1 : 0;
  }
  for (unsigned int i = 0; i < uCommands; ++i) {
    const char *pszCommand = ppCommands ? ppCommands[i] : pszOnly;
    if (!pszCommand) continue;
    sqlTrace(pszCommand, 0);
    sqlTrace(kMsgRealQuery, 0);
    if (!RunAndDrop(pHandle, pszCommand)) return false;
  }
  if (settings.szClusterNodeState[0]) {
    unsigned uStates = 0;
    char szBad[64];
    ParseNodeStates(settings.szClusterNodeState, &uStates, szBad, sizeof szBad);  // checked
    char szWhy[200];
    if (uStates && checkNodeState(uStates, szWhy, sizeof szWhy)) return false;
  }
  // A replica promoted since, or a primary demoted, no longer suits the target.
  if (settings.eTargetSession != tsAny) {
    char szWhy[200];
    if (checkTarget(settings.eTargetSession, szWhy, sizeof szWhy)) return false;
  }
  return true;
}

void MYSQLConnection::returnToPool(bool bStreamLeftOpen) {
  MYSQL *pHandle = pConnection;
  pConnection = nullptr;
  bPooled = false;
  // A stream left unread would be read to its end by the reset: closing is cheaper.
  if (!bStreamLeftOpen && !PastLifetime(pLastPool, pooledSession, PoolNowMs())) {
    // Rolls back, drops variables, temporary tables, prepared statements and session settings,
    // and detaches the library's statement handles from the session; failing, it was broken.
    sqlTrace(kMsgResetConnection, 0);
    if (pmysql_reset_connection(pHandle) == 0) {
      sqlTrace(kMsgReturned, 0);
      GiveBack(pLastPool, pooledSession);
      return;
    }
  }
  sqlTrace(kMsgClose, 0);
  Leave(pLastPool, pHandle);
}

void MYSQLConnection::leavePool() {
  if (!bPooled) return;
  bPooled = false;
  Leave(pLastPool, pConnection);
  pConnection = nullptr;
}

SQLResult MYSQLConnection::poolStatistics(char *pszValue, size_t uSize) const {
  if (!pLastPool) {
    pszValue[0] = 0;
    return ZEL_OK;
  }
  PoolCounts counts = CountsOf(pLastPool);
  snprintf(pszValue, uSize, "Open=%u;Idle=%u;Waiting=%u", static_cast<unsigned>(counts.uOpen),
           static_cast<unsigned>(counts.uIdle), static_cast<unsigned>(counts.uWaiting));
  return ZEL_OK;
}
