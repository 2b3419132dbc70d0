// The MySQL connection: connect and disconnect (over the host list), options, vendor
// properties, transactions and the trace callback.
#include "myconn.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <errmsg.h>

#include <algorithm>
#include <new>

#include "mycomm.h"
#include "myhosts.h"
#include "mymeta.h"
#include "mylib.h"
#include "mystmt.h"
#include "wideutils.h"

namespace {

// The library counts connect time-outs in milliseconds in an int: beyond this many seconds the
// product overflows and the connect may never end.
const LONGP kMaxConnectTimeout = 2147483;
const uint32_t kDefaultConnectTimeout = 20;

// The one status row a node-state check reads.
const char kStateQuery[] = "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'";

const unsigned kTraceMaxUnits = sizeof(TRACEDesc::szTrace) / sizeof(uint16_t) - 1;

// On a current server "utf8" is an alias of utf8mb3, and utf8mb4 is UTF-8 as well: all three
// must put the connection into Unicode mode.
bool IsUnicodeCharset(const char *pszName) {
  return EqualsIgnoreCase(pszName, "utf8") || EqualsIgnoreCase(pszName, "utf8mb3") ||
         EqualsIgnoreCase(pszName, "utf8mb4");
}

// The name goes into "SET NAMES %s" as it stands, so only identifier characters pass.
bool IsCharsetName(const char *pszName) {
  for (const char *p = pszName; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// Writes the ANSI text as wide text with terminator when fits() allows it, else an empty text.
// Returns the number of units of the text (written or not).
int32_t WriteWide(unsigned short *pwzDest, const char *pszText, bool (*fits)(int32_t, short),
                  short iMaxLen) {
  WideBuffer wide(pszText);
  int32_t n = WCHARLen(wide.Data);
  if (wide.Data && fits(n, iMaxLen))
    memcpy(pwzDest, wide.Data, (static_cast<size_t>(n) + 1) * sizeof(unsigned short));
  else
    pwzDest[0] = 0;
  return n;
}

bool FitsBytes(int32_t n, short iMaxLen) { return n <= iMaxLen / 2; }
bool FitsUnits(int32_t n, short iMaxLen) { return n <= iMaxLen; }

}  // namespace

MYSQLConnection::MYSQLConnection()
    : pConnection(nullptr),
      _pszError(nullptr),
      iUnicodeConnection(0),
      bEncrypt(0),
      bCompress(0),
      ulBlobSize(0),
      pCallBack(nullptr),
      iCBInfo(0),
      iRefCount(0),
      szQuoteChar(0),
      pConnectionString(nullptr),
      ConnectionTimeout(kDefaultConnectTimeout),
      eResults(rmStore),
      pStreamingCommand(nullptr),
      bPrepareSQL(0),
      pLastPool(nullptr),
      bPooled(false),
      pReplicaPosition(nullptr),
      bServerStateKnown(false),
      bTracksGtid(false),
      bInTransaction(false),
      uWaitedGeneration(0),
      pRetiredHandle(nullptr) {
  szReplicaError[0] = 0;
  szHostName[0] = 0;
  szConnectedHost[0] = 0;
  strcpy(szServerPort, "3306");
  szClientCharset[0] = 0;
  szClientAppName[0] = 0;
  szClientHostName[0] = 0;
  memset(&traceDesc, 0, sizeof traceDesc);
  szQualifiedName[0] = 0;
  szCatalogName[0] = 0;
  szSchemaName[0] = 0;
  szObjectName[0] = 0;
}

MYSQLConnection::~MYSQLConnection() {
  // Owners disconnect first; a handle still open here would otherwise leak its socket.
  abandonStream();
  // A pooled session is closed too: its place in the pool comes free.
  if (bPooled)
    leavePool();
  else
    CloseClientHandle(pConnection);
  CloseClientHandle(pRetiredHandle);
  free(_pszError);
  delete pConnectionString;
  setReplicaPosition(nullptr);
}

SQLResult MYSQLConnection::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLConnection::AddRef() { return static_cast<uint32_t>(++iRefCount); }

uint32_t MYSQLConnection::Release() {
  int32_t iCount = --iRefCount;
  if (iCount == 0) delete this;
  return static_cast<uint32_t>(iCount);
}

SQLResult MYSQLConnection::connect() { return ZEL_ERR_NOCONNECTARGS; }

SQLResult MYSQLConnection::connect(unsigned short *pszDbName, unsigned short *pszUserName,
                                   unsigned short *pszPassword) {
  ownError.clear();
  AnsiBuffer database(pszDbName);
  AnsiBuffer user(pszUserName);
  AnsiBuffer password(pszPassword);
  // The copy of the password is wiped however connect leaves.
  struct Wipe {
    char *psz;
    ~Wipe() {
      if (psz) explicit_bzero(psz, strlen(psz));  // a memset of a dying copy may be left out
    }
  } wipe{password.Data};
  if ((pszDbName && !database.Data) || (pszUserName && !user.Data) ||
      (pszPassword && !password.Data))
    return failed(ZEL_ERR_NOMEMORY);

  // A handle left open by an earlier connect would leak.
  disconnect();
  pLastPool = nullptr;

  // Every setting is checked before anything goes to the server.
  SQLResult rc = ReadConnectionSettings(pConnectionString, iUnicodeConnection != 0, &settings,
                                        ownError);
  if (rc != ZEL_OK) return failed(rc);
  eResults = static_cast<eResultMode>(settings.eResultMode);
  // Only a prepared statement can have a server-side cursor.
  if (eResults == rmCursor && !bPrepareSQL) {
    ownError.set("ResultMode: Cursor needs the connection property \"prepare sql\" (PrepareSql): "
                 "server-side cursors exist only for prepared statements");
    return failed(ZEL_ERR_INVALIDPARAM);
  }
  if (eResults == rmCursor && !StmtFunctionsBound()) {
    ownError.set("ResultMode: Cursor needs the client library's prepared-statement functions");
    return failed(ZEL_ERR_INVALIDPARAM);
  }
  std::string why;
  if (!traceFile.open(settings.szTraceFile, settings.iTraceValues == 1, &why)) {
    ownError.set("TraceFile: %s", why.c_str());
    return failed(ZEL_ERR_INVALIDPARAM);
  }

  // With an option file an empty password is none given, so the file's applies (the library
  // takes the file's only for a null one); user and database it already takes when empty.
  const bool bOptionFile = settings.szOptionFile[0] || settings.szOptionGroup[0];
  const char *pszSent = password.Data;
  if (bOptionFile && pszSent && !pszSent[0]) pszSent = nullptr;
  // A new session: statements prepared on the last one are gone from the server.
  ++uSession;
  rc = settings.iPooling == 1
           ? connectPooled(user.Data, pszSent, database.Data)
           : connectHosts(user.Data, pszSent, database.Data, settings.eTargetSession);
  if (rc != ZEL_OK) return rc;
  rc = startReplicaSession(user.Data, pszSent, database.Data);
  // Set on every session, a pooled one too: resetting a session clears it.
  if (rc == ZEL_OK && settings.iStatementTimeoutMs > 0) rc = applyStatementTimeout();
  // A session that cannot keep what its settings promise is not left open.
  if (rc != ZEL_OK) disconnect();
  return failed(rc);
}

SQLResult MYSQLConnection::openHandle(const char *pszHost, unsigned int uPort,
                                      const char *pszUser, const char *pszPassword,
                                      const char *pszDatabase) {
  unsigned long ulFlags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
  if (bCompress) ulFlags |= CLIENT_COMPRESS;
  if (bEncrypt || settings.bTlsAsked) ulFlags |= CLIENT_SSL;
  if (settings.iMultiStatements == 1) ulFlags |= CLIENT_MULTI_STATEMENTS;

  sqlTrace(kMsgInit, 0);
  pConnection = OpenClientHandle();
  if (!pConnection) return failed(ZEL_ERR_NOMEMORY);

  int iRc = pmysql_options(pConnection, MYSQL_OPT_CONNECT_TIMEOUT, &ConnectionTimeout);
  if (iRc != 0) return failed(iRc);

  // The library escapes literals for the character set it was told about; naming it only in
  // "SET NAMES" would leave escaping in the old one (multi-byte quote injection).
  const char *pszCharset = szClientCharset[0] ? szClientCharset : kDefaultClientCharset;
  iRc = pmysql_options(pConnection, MYSQL_SET_CHARSET_NAME, pszCharset);
  if (iRc != 0) return failed(iRc);

  SQLResult rc = ApplyConnectionSettings(pConnection, settings, bEncrypt != 0, ownError);
  if (rc != ZEL_OK) return failed(rc);
  // The host's own names are extras: a library that cannot send attributes still connects.
  if (pmysql_options4) {
    if (szClientAppName[0] &&
        (rc = AddConnectAttribute(pConnection, "program_name", szClientAppName, ownError)))
      return failed(rc);
    if (szClientHostName[0] &&
        (rc = AddConnectAttribute(pConnection, "_client_host", szClientHostName, ownError)))
      return failed(rc);
  }

  // The library itself takes the socket only for "localhost" or no host.
  const char *pszSocket = settings.szSocket[0] ? settings.szSocket : nullptr;

  sqlTrace(kMsgRealConnect, 0);
  MYSQL *pConnected = pmysql_real_connect(pConnection, pszHost, pszUser, pszPassword,
                                          pszDatabase, uPort, pszSocket, ulFlags);
  if (!pConnected) {
    // The library's own text names the plugin wrongly; say what was refused and why.
    if (RestrictsCleartext(settings, bEncrypt != 0) && pmysql_errno &&
        pmysql_errno(pConnection) == CR_PLUGIN_NOT_ALLOWED)
      ownError.set("%s", kMsgCleartextRefused);
    return failed(ZEL_ERR_CONNECTFAILED);
  }

  if (szClientCharset[0]) {
    char szSetNames[sizeof "SET NAMES " + sizeof szClientCharset];
    snprintf(szSetNames, sizeof szSetNames, "SET NAMES %s", szClientCharset);
    if (pmysql_query(pConnected, szSetNames) != 0) {
      // The server would read and write texts in another character set than the one the
      // library escapes by: the connect fails, its handle closed, with the server's reason.
      ownError.set("%s failed: %s", szSetNames, pmysql_error(pConnected));
      sqlTrace(kMsgClose, 0);
      CloseClientHandle(pConnection);
      pConnection = nullptr;
      return ZEL_ERR_CONNECTFAILED;
    }
  }
  return ZEL_OK;
}

SQLResult MYSQLConnection::applyStatementTimeout() {
  const int32_t iMs = settings.iStatementTimeoutMs;
  char szSet[96];
  snprintf(szSet, sizeof szSet, "SET SESSION max_statement_time = %d.%03d", iMs / 1000,
           iMs % 1000);
  if (sendStatement(szSet) == 0) return ZEL_OK;
  // MySQL's bound has another name, counts milliseconds and holds for SELECT only.
  constexpr unsigned kErrUnknownVariable = 1193;
  if (pmysql_errno && pmysql_errno(pConnection) == kErrUnknownVariable) {
    snprintf(szSet, sizeof szSet, "SET SESSION max_execution_time = %d", iMs);
    if (sendStatement(szSet) == 0) return ZEL_OK;
  }
  const char *pszWhy = pmysql_error(pConnection);
  ownError.set("StatementTimeout: the server has no statement time-out (max_statement_time or "
               "max_execution_time): %s",
               pszWhy && *pszWhy ? pszWhy : "no reason given");
  return failed(ZEL_ERR_CONNECTFAILED);
}

SQLResult MYSQLConnection::disconnect() {
  bool bStreamLeftOpen = pStreamingCommand != nullptr;
  abandonStream();
  if (bPooled) {
    returnToPool(bStreamLeftOpen);
  } else if (pConnection) {
    sqlTrace(kMsgClose, 0);
    CloseClientHandle(pConnection);
    pConnection = nullptr;
  }
  if (pRetiredHandle) {
    sqlTrace(kMsgClose, 0);
    CloseClientHandle(pRetiredHandle);
    pRetiredHandle = nullptr;
  }
  szConnectedHost[0] = 0;
  bServerStateKnown = false;
  bTracksGtid = false;
  bInTransaction = false;
  fallbackLogin.drop();
  return ZEL_OK;
}

void MYSQLConnection::abandonStream() {
  if (pStreamingCommand) pStreamingCommand->abandonStream();
  pStreamingCommand = nullptr;
}

// The command keeps a plain pointer to this connection and must not outlive it.
SQLResult MYSQLConnection::getSQLCommand(SQLCommand **ppComm) {
  if (!ppComm) return ZEL_OK;
  // The path is chosen here, once: the binary one only where the host asked for it and the
  // client library can take it.
  auto made = [this, ppComm](auto *pComm) {
    if (!pComm) return ZEL_ERR_NOMEMORY;
    pComm->AddRef();
    pComm->setOption(eCommBlobSize, static_cast<LONGP>(ulBlobSize));
    pComm->setConnection(this);
    *ppComm = pComm;
    return ZEL_OK;
  };
  if (bPrepareSQL && StmtFunctionsBound()) return made(new (std::nothrow) MYSQLStmtCommand());
  return made(new (std::nothrow) MYSQLCommand());
}

SQLResult MYSQLConnection::getSQLMetaData(SQLMetaData **ppMeta) {
  // MetaData=0: the connection as it was before it had a metadata object.
  if (settings.iMetaData == 0) return ZEL_ERR_NOTSUPPORTED;
  if (!ppMeta) return ZEL_ERR_NOMEMORY;
  MYSQLMetaData *pMeta = new (std::nothrow) MYSQLMetaData(this);
  if (!pMeta) return ZEL_ERR_NOMEMORY;
  pMeta->AddRef();
  *ppMeta = pMeta;
  return ZEL_OK;
}

SQLResult MYSQLConnection::sendStatement(const char *pszStatement) {
  sqlTrace(pszStatement, traceTRANSACT);
  sqlTrace(kMsgRealQuery, 0);
  SQLResult rc = pmysql_real_query(pConnection, pszStatement, strlen(pszStatement));
  if (rc == 0) noteWrites();  // a COMMIT's GTID
  return rc;
}

SQLResult MYSQLConnection::sendStatements(const char *pszFirst, const char *pszSecond) {
  ownError.clear();
  if (!pConnection) return failed(ZEL_ERR_INVALIDHNDL);
  if (pStreamingCommand && !pStreamingCommand->dropWaiting()) {
    ownError.set("%s", kMsgStreamOpen);
    return kStreamBusy;
  }
  SQLResult rc = sendStatement(pszFirst);
  if (rc != 0) return failed(rc);
  return failed(sendStatement(pszSecond));
}

SQLResult MYSQLConnection::failed(SQLResult iRc) {
  if (iRc == ZEL_OK) return iRc;
  if (ownError.text() || iRc == ZEL_ERR_NOMEMORY || iRc == ZEL_ERR_INVALIDHNDL)
    lastFailure.setOwn();
  else
    lastFailure.setFromHandle(pConnection);
  if (ownError.text()) return iRc;
  // These codes are the layer's, never the library's: its text, if any, is of something else.
  if (iRc == ZEL_ERR_NOMEMORY) {
    ownError.set("%s", kMsgOutOfMemory);
  } else if (iRc == ZEL_ERR_INVALIDHNDL) {
    ownError.set("%s", kMsgNotConnected);
  } else if (!pConnection) {
    // Only connect fails without a handle, before the library had one to explain it with.
    ownError.set("The connection could not be opened (result %d)", iRc);
  } else {
    const char *pszText = pmysql_error(pConnection);
    if (!pszText || !*pszText)
      ownError.set("%s (result %d)", kMsgNoLibraryText, iRc);
  }
  return iRc;
}

// The isolation level of the transaction record has no effect: the statements are fixed.
SQLResult MYSQLConnection::beginTransaction(ULONGP ulTransID) {
  (void)ulTransID;
  // A transaction's reads see the replica as it was at its first one: the wait comes first.
  const char *pszWait = nullptr;
  SQLResult rc = awaitWrites(&pszWait);
  if (rc != ZEL_OK) {
    ownError.set("%s", pszWait);
    return rc;
  }
  rc = sendStatements("SET AUTOCOMMIT=0", "BEGIN WORK");
  if (rc == ZEL_OK) bInTransaction = true;
  return rc;
}

SQLResult MYSQLConnection::commit(ULONGP ulTransID) {
  (void)ulTransID;
  bInTransaction = false;
  return sendStatements("COMMIT", "SET AUTOCOMMIT=1");
}

SQLResult MYSQLConnection::rollback(ULONGP ulTransID) {
  (void)ulTransID;
  bInTransaction = false;
  return sendStatements("ROLLBACK", "SET AUTOCOMMIT=1");
}

SQLResult MYSQLConnection::getErrorMessageLen(unsigned short *puErrorLen) {
  if (!puErrorLen) return ZEL_ERR_NOMEMORY;
  free(_pszError);
  _pszError = nullptr;
  *puErrorLen = 0;
  if (const char *pszOwn = ownError.text()) {
    _pszError = PCharToPWChar(pszOwn);
  } else {
    if (!pConnection) return ZEL_OK;
    sqlTrace(kMsgError, 0);
    // The server writes its messages in the connection's character set.
    _pszError = LibraryErrorText(pConnection, iUnicodeConnection != 0);
  }
  *puErrorLen = ClampMessage(_pszError);
  return ZEL_OK;
}

SQLResult MYSQLConnection::getErrorMessage(unsigned short *pszErrorMessage) {
  if (!pszErrorMessage) return ZEL_ERR_NOMEMORY;
  if (_pszError)
    memcpy(pszErrorMessage, _pszError,
           (static_cast<size_t>(WCHARLen(_pszError)) + 1) * sizeof(unsigned short));
  else
    pszErrorMessage[0] = 0;
  return ZEL_OK;
}

SQLResult MYSQLConnection::getConnectionHandle(MYSQL **ppConnection) {
  if (!pConnection) return ZEL_ERR_INVALIDHNDL;
  if (!ppConnection) return ZEL_ERR_NOMEMORY;
  *ppConnection = pConnection;
  return ZEL_OK;
}

SQLResult MYSQLConnection::getProductVersion(unsigned short *version, int32_t maxLength) {
  (void)maxLength;
  if (!pConnection) return failed(ZEL_ERR_INVALIDHNDL);
  if (!version) return ZEL_ERR_NOMEMORY;
  // The number is 32-bit on every platform the design knows; keeping it so bounds the text at
  // 18 units whatever the library answers.
  uint32_t v = static_cast<uint32_t>(pmysql_get_server_version(pConnection));
  char szVersion[32];
  snprintf(szVersion, sizeof szVersion, "%u.%u.%u MySql", v / 10000, (v % 10000) / 100, v % 100);
  WideBuffer wide(szVersion);
  if (!wide.Data) return ZEL_ERR_NOMEMORY;
  WCHARCpy(version, wide.Data);
  return ZEL_OK;
}

SQLResult MYSQLConnection::sqlTrace(const char *pszMessage, unsigned short uMsgId,
                                    const char *pszUnbound) {
  if (!tracing()) return ZEL_OK;
  const TRACECat eCategory = TraceCategoryOf(pszMessage, uMsgId);
  sendTrace(pszMessage, eCategory);
  // After the callback, so that a call's duration is the call's alone.
  if (traceFile.active()) {
    const unsigned long ulId =
        pConnection && pmysql_thread_id.fn ? pmysql_thread_id.fn(pConnection) : 0;
    if (pszUnbound && !traceFile.values())
      traceFile.record(pszUnbound, eCategory, ulId, kTraceValuesMasked);
    else
      traceFile.record(pszMessage, eCategory, ulId);
  }
  return ZEL_OK;
}

void MYSQLConnection::sendTrace(const char *pszMessage, TRACECat eCategory) {
  if (!pCallBack) return;
  memset(&traceDesc, 0, sizeof traceDesc);
  if (pszMessage) {
    // The ANSI code page maps every byte to one unit, so cutting the bytes cuts the units.
    size_t uBytes = strnlen(pszMessage, kTraceMaxUnits);
    if (uBytes > 0)
      MultiByteToWideChar(CP_ACP, 0, pszMessage, static_cast<int32_t>(uBytes), traceDesc.szTrace,
                          static_cast<int32_t>(kTraceMaxUnits));
  }
  traceDesc.eTraceCat = eCategory;
  traceDesc.iCBInfo = iCBInfo;
  pCallBack(cbTRACE, &traceDesc);
}

// ---- Options ------------------------------------------------------------------------------

// Converts the wide text at lValue and copies it into a field of uCapacity bytes.
SQLResult MYSQLConnection::setNarrowText(LONGP lValue, char *pszField, size_t uCapacity) {
  const unsigned short *pwzValue = reinterpret_cast<const unsigned short *>(lValue);
  if (!pwzValue) return ZEL_ERR_INVALIDPARAM;
  AnsiBuffer text(pwzValue);
  if (!text.Data) return ZEL_ERR_NOMEMORY;
  size_t uLen = strlen(text.Data);
  if (uLen >= uCapacity) return ZEL_ERR_OPTIONTOOLONG;
  memcpy(pszField, text.Data, uLen + 1);
  return ZEL_OK;
}

SQLResult MYSQLConnection::setQualifiedName(LONGP lValue) {
  const unsigned short *pwzValue = reinterpret_cast<const unsigned short *>(lValue);
  if (!pwzValue) return ZEL_ERR_INVALIDPARAM;
  AnsiBuffer text(pwzValue);
  if (!text.Data) return ZEL_ERR_NOMEMORY;
  size_t uLen = strlen(text.Data);
  if (uLen >= sizeof szQualifiedName) return ZEL_ERR_INVALIDLEN;

  // No quoting is recognised: every dot splits.
  const char *pszText = text.Data;
  const char *pFirst = strchr(pszText, '.');
  const char *pSecond = pFirst ? strchr(pFirst + 1, '.') : nullptr;
  struct Part {
    const char *pBegin;
    size_t uLen;
  } catalog{pszText, 0}, schema{pszText, 0}, object{pszText, uLen};
  if (pSecond) {
    catalog = {pszText, static_cast<size_t>(pFirst - pszText)};
    schema = {pFirst + 1, static_cast<size_t>(pSecond - pFirst - 1)};
    object = {pSecond + 1, strlen(pSecond + 1)};
  } else if (pFirst) {
    schema = {pszText, static_cast<size_t>(pFirst - pszText)};
    object = {pFirst + 1, strlen(pFirst + 1)};
  }
  // Every part must fit its field, or nothing changes.
  if (catalog.uLen >= sizeof szCatalogName || schema.uLen >= sizeof szSchemaName ||
      object.uLen >= sizeof szObjectName)
    return ZEL_ERR_INVALIDLEN;

  memcpy(szQualifiedName, pszText, uLen + 1);
  memcpy(szCatalogName, catalog.pBegin, catalog.uLen);
  szCatalogName[catalog.uLen] = 0;
  memcpy(szSchemaName, schema.pBegin, schema.uLen);
  szSchemaName[schema.uLen] = 0;
  memcpy(szObjectName, object.pBegin, object.uLen);
  szObjectName[object.uLen] = 0;
  return ZEL_OK;
}

SQLResult MYSQLConnection::setOption(eSQLConnectOption eCOption, LONGP lValue) {
  switch (eCOption) {
    case eConnBlobSize:
      ulBlobSize = static_cast<uint32_t>(lValue);
      return ZEL_OK;
    case eConnTxnIsoLevel:
      return ZEL_OK;
    case eConnCallBack:
      pCallBack = reinterpret_cast<pfCallBack>(lValue);
      return ZEL_OK;
    case eConnHostName:
      return setNarrowText(lValue, szHostName, sizeof szHostName);
    case eConnCallBackInfo:
      iCBInfo = lValue;
      return ZEL_OK;
    case eConnServerCharSet: {
      char szName[sizeof szClientCharset];
      SQLResult rc = setNarrowText(lValue, szName, sizeof szName);
      if (rc != ZEL_OK) return rc;
      if (!IsCharsetName(szName)) return ZEL_ERR_INVALIDPARAM;
      memcpy(szClientCharset, szName, sizeof szName);
      // Nothing turns Unicode mode off again once set.
      if (IsUnicodeCharset(szClientCharset)) iUnicodeConnection = 1;
      return ZEL_OK;
    }
    case eConnServerPort:
      // Not checked for digits: connect reads the leading number.
      bPortGiven = true;
      return setNarrowText(lValue, szServerPort, sizeof szServerPort);
    case eConnQualifiedName:
      return setQualifiedName(lValue);
    case eConnTimeOut:
      // A negative value is no time-out: the default. 0 stays the library's own meaning.
      ConnectionTimeout = lValue < 0 ? kDefaultConnectTimeout
                                     : static_cast<uint32_t>(std::min(lValue, kMaxConnectTimeout));
      return ZEL_OK;
    case eConnConnectionString: {
      const unsigned short *pwzValue = reinterpret_cast<const unsigned short *>(lValue);
      if (!pwzValue) return ZEL_ERR_INVALIDPARAM;
      delete pConnectionString;
      pConnectionString = nullptr;
      if (pwzValue[0]) {
        pConnectionString = new (std::nothrow) ConnectionString(pwzValue);
        if (!pConnectionString) return ZEL_ERR_NOMEMORY;
      }
      return ZEL_OK;
    }
    case eConnCompressed:
      bCompress = static_cast<BOOL>(lValue);
      return ZEL_OK;
    case eConnEncrypted:
      bEncrypt = static_cast<BOOL>(lValue);
      return ZEL_OK;
    case eConnClientAppName:
      return setNarrowText(lValue, szClientAppName, sizeof szClientAppName);
    case eConnClientHostName:
      return setNarrowText(lValue, szClientHostName, sizeof szClientHostName);
    case eConnPrepareSQL:
      bPrepareSQL = lValue != 0;
      return ZEL_OK;
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }
}

SQLResult MYSQLConnection::getVendorProperty(unsigned short *pwzBuffer, short iMaxLen) {
  AnsiBuffer name(pwzBuffer);
  if (!name.Data) return ZEL_ERR_NOMEMORY;

  char szValue[128];
  if (strcmp(name.Data, "ProductName") == 0) {
    strcpy(szValue, "MySQL");
  } else if (strcmp(name.Data, "ProductVersion") == 0) {
    unsigned short wzVersion[32];
    SQLResult rc = getProductVersion(wzVersion, static_cast<int32_t>(sizeof wzVersion / 2));
    if (rc != ZEL_OK) return rc;
    int32_t n = WCHARLen(wzVersion);
    if (n <= iMaxLen)
      WCHARCpy(pwzBuffer, wzVersion);
    else
      pwzBuffer[0] = 0;
    return ZEL_OK;
  } else if (strcmp(name.Data, "ConnectedHost") == 0) {
    // Longer than the 128 bytes of the other values: a host name may take 255.
    WriteWide(pwzBuffer, szConnectedHost, FitsUnits, iMaxLen);
    return ZEL_OK;
  } else if (strcmp(name.Data, "PoolStatistics") == 0) {
    poolStatistics(szValue, sizeof szValue);
  } else if (strcmp(name.Data, "ServerRole") == 0) {
    const char *pszRole = nullptr;
    SQLResult rc = serverRole(&pszRole);
    if (rc != ZEL_OK) return rc;
    snprintf(szValue, sizeof szValue, "%s", pszRole);
  } else if (strcmp(name.Data, "UnicodeEncoding") == 0) {
    strcpy(szValue, iUnicodeConnection >= 1 ? "true" : "false");
  } else if (strcmp(name.Data, "DriverDataTypes") == 0) {
    snprintf(szValue, sizeof szValue,
             "{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d},"
             "{%d,%d},{%d,%d},{%d,%d},{%d,%d},{%d,%d}",
             ltSTRING, subFIXED, ltSTRING, subNONE, ltWIDESTRING, subFIXED, ltWIDESTRING, subNONE,
             ltVARBYTES, subNONE, ltINT8, subNONE, ltINT16, subNONE, ltINT32, subNONE, ltINT64,
             subNONE, ltBOOL, subNONE, ltDOUBLE, subNONE, ltTIME, subNONE, ltDATE, subNONE,
             ltTIMESTAMP, subNONE, ltBCD, subNONE);
  } else if (WriteFailureProperty(lastFailure, name.Data, pwzBuffer, iMaxLen)) {
    return ZEL_OK;
  } else {
    return ZEL_ERR_NOTSUPPORTED;
  }
  // A value longer than the caller's buffer is not written at all.
  WriteWide(pwzBuffer, szValue, FitsUnits, iMaxLen);
  return ZEL_OK;
}

SQLResult MYSQLConnection::getOption(eSQLConnectOption eCOption, pLONGP plValue, short iMaxLen,
                                     short *piLen) {
  unsigned short *pwzBuffer = reinterpret_cast<unsigned short *>(plValue);
  auto setLen = [piLen](int32_t iLen) {
    if (piLen) *piLen = static_cast<short>(iLen);
  };
  switch (eCOption) {
    case eConnBlobSize:
    case eConnNativeHandle:
    case eConnHostName:
    case eConnMaxActiveComm:
    case eConnObjectQuoteChar:
    case eConnQualifiedName:
    case eConnCatalogName:
    case eConnSchemaName:
    case eConnObjectName:
    case eConnQuotedObjectName:
    case eConnTimeOut:
    case eConnUnicodeEnabled:
    case eConnGetVendorProperty:
    case eConnPrepareSQL:
      if (!plValue) return ZEL_ERR_NOMEMORY;
      break;
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }

  switch (eCOption) {
    case eConnBlobSize:
      *plValue = static_cast<LONGP>(ulBlobSize);
      return ZEL_OK;
    case eConnNativeHandle:
      *plValue = reinterpret_cast<LONGP>(pConnection);
      setLen(static_cast<int32_t>(sizeof(MYSQL)));
      return ZEL_OK;
    case eConnHostName:
      setLen(2 * WriteWide(pwzBuffer, szHostName, FitsBytes, iMaxLen));
      return ZEL_OK;
    case eConnMaxActiveComm:
      *plValue = 1;
      return ZEL_OK;
    case eConnObjectQuoteChar:
      // Nothing sets a quote character, so this is always the empty text.
      pwzBuffer[0] = static_cast<unsigned char>(szQuoteChar);
      return ZEL_OK;
    case eConnQualifiedName:
    case eConnCatalogName:
    case eConnSchemaName:
    case eConnObjectName: {
      const char *pszName = eCOption == eConnQualifiedName ? szQualifiedName
                            : eCOption == eConnCatalogName ? szCatalogName
                            : eCOption == eConnSchemaName  ? szSchemaName
                                                           : szObjectName;
      WriteWide(pwzBuffer, pszName, FitsUnits, iMaxLen);
      setLen(2 * WCHARLen(pwzBuffer));
      return ZEL_OK;
    }
    case eConnQuotedObjectName: {
      // The quote character is empty, so the name goes out unquoted.
      const char *pszName =
          static_cast<int32_t>(strlen(szObjectName)) + 3 > iMaxLen ? "" : szObjectName;
      setLen(2 * WriteWide(pwzBuffer, pszName, FitsBytes, iMaxLen));
      return ZEL_OK;
    }
    case eConnTimeOut:
      *plValue = static_cast<LONGP>(ConnectionTimeout);
      return ZEL_OK;
    case eConnUnicodeEnabled:
      *plValue = static_cast<LONGP>(iUnicodeConnection);
      return ZEL_OK;
    case eConnPrepareSQL:
      *plValue = static_cast<LONGP>(bPrepareSQL);
      return ZEL_OK;
    case eConnGetVendorProperty:
      return getVendorProperty(pwzBuffer, iMaxLen);
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }
}

// ---- Host lists (myhosts.h) ---------------------------------------------------------------

MYSQL_RES *MYSQLConnection::runOwnQuery(const char *pszSQL) {
  sqlTrace(pszSQL, 0);
  sqlTrace(kMsgRealQuery, 0);
  if (pmysql_real_query(pConnection, pszSQL, strlen(pszSQL)) != 0) return nullptr;
  sqlTrace(kMsgStoreResult, 0);
  return pmysql_store_result(pConnection);
}

void MYSQLConnection::freeOwnResult(MYSQL_RES *pResult) {
  sqlTrace(kMsgFreeResult, 0);
  pmysql_free_result(pResult);
}

const char *MYSQLConnection::checkNodeState(unsigned uStates, char *szWhy, size_t uSize) {
  if (!pmysql_store_result) return "the client library cannot read the node state";
  MYSQL_RES *pResult = runOwnQuery(kStateQuery);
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
  freeOwnResult(pResult);
  return pszWhy;
}

const char *MYSQLConnection::unencrypted() {
  if (!bEncrypt && !settings.bTlsAsked) return nullptr;
  // The client library falls back to plaintext against a server without TLS where it does not
  // verify the server (SslMode=required, and verify-ca with the library's checks): the session
  // itself must say that it is encrypted.
  const char *pszCipher = pmysql_get_ssl_cipher ? pmysql_get_ssl_cipher(pConnection) : nullptr;
  if (pszCipher && *pszCipher) return nullptr;
  return pmysql_get_ssl_cipher
             ? "SSL is required, but the server does not encrypt the session: the connection "
               "was closed rather than used in plaintext"
             : "SSL is required, but the client library cannot tell whether the session is "
               "encrypted (no mysql_get_ssl_cipher): the connection was closed";
}

SQLResult MYSQLConnection::connectHosts(const char *pszUser, const char *pszPassword,
                                        const char *pszDatabase, int32_t eTarget) {
  szConnectedHost[0] = 0;
  unsigned uStates = 0;
  char szBad[64];
  ParseNodeStates(settings.szClusterNodeState, &uStates, szBad, sizeof szBad);  // checked

  HostList hosts;
  // Port 0 lets the library take an option file's port; without a file the default stays ours.
  const bool bOptionFile = settings.szOptionFile[0] || settings.szOptionGroup[0];
  const unsigned uPort = bOptionFile && !bPortGiven ? 0 : static_cast<unsigned>(atoi(szServerPort));
  if (!hosts.parse(szHostName, uPort)) {
    ownError.set("%s", hosts.error());
    return ZEL_ERR_INVALIDPARAM;
  }
  if (settings.iLoadBalance == 1) hosts.shuffle();
  // One plain host keeps the library's own handle and message on failure, as before lists.
  bool bList = hosts.count() > 1 || uStates != 0 || eTarget != tsAny;

  AttemptLog log;
  // prefer-replica: the primaries the first pass passed over get a second one.
  bool bSecondPass[HostList::MaxHosts] = {};
  size_t uSecondPass = 0;
  int32_t ePass = eTarget;
  for (size_t i = 0; i < hosts.count(); ++i) {
    if (ePass != eTarget && !bSecondPass[i]) continue;
    const HostEntry &host = hosts[i];
    SQLResult rc = openHandle(host.pszHost, host.uPort, pszUser, pszPassword, pszDatabase);
    // A refused option or a failed allocation fails every host alike.
    if (rc != ZEL_OK && rc != ZEL_ERR_CONNECTFAILED) return rc;
    if (rc == ZEL_OK) {
      char szWhy[200];
      const char *pszWhy = unencrypted();
      if (pszWhy && !bList) {
        ownError.set("%s", pszWhy);
        disconnect();
        return ZEL_ERR_CONNECTFAILED;
      }
      if (!pszWhy && uStates) pszWhy = checkNodeState(uStates, szWhy, sizeof szWhy);
      if (!pszWhy && ePass != tsAny) {
        pszWhy = checkTarget(ePass, szWhy, sizeof szWhy);
        if (pszWhy && ePass == tsPreferReplica && bServerStateKnown && !serverState.bReplica) {
          bSecondPass[i] = true;
          ++uSecondPass;
        }
      }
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
      log.add(host, pConnection ? pmysql_error(pConnection) : ownError.text());
    }
    disconnect();
    if (i + 1 == hosts.count() && ePass == tsPreferReplica && uSecondPass) {
      ePass = tsPrimary;
      i = static_cast<size_t>(-1);  // the loop's step makes it 0
    }
  }
  const char *pszLost = log.incomplete() ? " (some failures not recorded: out of memory)" : "";
  if (hosts.count() == 1)
    ownError.set("Unable to connect to %s%s", log.text(), pszLost);
  else
    ownError.set("Unable to connect to any of %zu hosts: %s%s", hosts.count(), log.text(),
                 pszLost);
  return ZEL_ERR_CONNECTFAILED;
}
