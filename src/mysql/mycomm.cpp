// The MySQL command: statement text, execution with mysql_real_query, the result set and its
// column descriptions, affected rows, the error text and the command options.
#include "mycomm.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "mycursor.h"
#include "mylib.h"
#include "myparam.h"
#include "mybatch.h"
#include "myvalue.h"
#include "wideutils.h"

SQLResult ToStatementText(const unsigned short *pwzText, int16_t iUnicode, char **ppszText) {
  *ppszText = nullptr;
  if (!pwzText) return ZEL_ERR_INVALIDPARAM;
  const uint32_t uCodePage = iUnicode ? CP_UTF8 : CP_ACP;
  const uint32_t uFlags = iUnicode ? uint32_t(WC_ERR_INVALID_CHARS) : 0u;
  int32_t bUsedDefault = 0;
  int32_t *pbUsed = iUnicode ? nullptr : &bUsedDefault;
  int32_t iSize = WideCharToMultiByte(uCodePage, uFlags, pwzText, -1, nullptr, 0, nullptr, pbUsed);
  if (iSize <= 0 || bUsedDefault) return ZEL_ERR_INVALIDPARAM;
  char *pszText = static_cast<char *>(malloc(size_t(iSize)));
  if (!pszText) return ZEL_ERR_NOMEMORY;
  WideCharToMultiByte(uCodePage, uFlags, pwzText, -1, pszText, iSize, nullptr, nullptr);
  *ppszText = pszText;
  return ZEL_OK;
}

namespace {

// The character set number of binary strings.
constexpr uint32_t kBinaryCharSet = 63;

const char kNothingPrepared[] = "No statement is prepared";
const char kParamsNotSet[] = "Not every parameter of the statement is set";
const char kBadText[] =
    "The statement text is missing or cannot be written in the connection's character set";
const char kMissingFunctions[] = "The client library lacks a function this needs";

}  // namespace


MYSQLCommand::MYSQLCommand()
    : pConn(nullptr),
      pszSQL(nullptr),
      MySQLResult(nullptr),
      MySQLFields(nullptr),
      MySQLRow(nullptr),
      pDataLength(nullptr),
      _pszError(nullptr),
      pszOwnError(nullptr),
      uColumns(0),
      pCols(nullptr),
      uParams(0),
      pParamList(nullptr),
      bStoredProc(0),
      uBoundParams(0),
      ulBlobSize(0),
      iRefCount(0),
      iUnicodeConnection(0),
      bBinaryAsText(0),
      pResultCursor(nullptr),
      pRows(&StoredRows()),
      iStreamedRows(-1),
      iStreamEnd(ZEL_ERR_EOF) {}

// Owners close before the last Release; whatever is still held is freed here without a trace
// and without touching the connection, which may already be gone (a streamed result still
// reading is the exception: its connection is alive, since closing it lets the result go).
MYSQLCommand::~MYSQLCommand() {
  // Cursors the host still holds read nothing from now on.
  while (pCursors) {
    MYSQLRowCursor *pCursor = pCursors;
    pCursors = pCursor->pNextCursor;
    pCursor->orphan();
  }
  pResultCursor = nullptr;
  // Further results on the network hold the connection, which is then alive.
  if (more.onWire() && pConn && pConn->pStreamingCommand == this) {
    MYSQL *pHandle = nullptr;
    more.clear(pConn->getConnectionHandle(&pHandle) == ZEL_OK ? pHandle : nullptr);
    pConn->pStreamingCommand = nullptr;
  }
  if (MySQLResult) pRows->abandon(*this);
  freeColumns();
  free(_pszError);
  free(pwzResultError);
  free(pszStmtError);
  free(pszSQL);
  freeParamList();
  delete pBatch;
}

SQLResult MYSQLCommand::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLCommand::AddRef() { return static_cast<uint32_t>(++iRefCount); }

uint32_t MYSQLCommand::Release() {
  // The marks go with the count, or parameters set again would never count.
  clearParamMarks();
  uBoundParams = 0;
  if (--iRefCount != 0) return static_cast<uint32_t>(iRefCount);
  delete this;
  return 0;
}

void MYSQLCommand::setConnection(MYSQLConnection *pConnection) {
  pConn = pConnection;
  if (!pConn) return;
  bBinaryAsText = pConn->settings.iBinaryAsText == 1;
  bUnsignedAsSigned = pConn->settings.iUnsignedAsSigned == 1;
  bTimestampFraction = pConn->settings.iTimestampFraction != 0;
  bTimeAsText = pConn->settings.iTimeAsText == 1;
  LONGP lValue = 0;
  short iLen = 0;
  if (pConn->getOption(eConnUnicodeEnabled, &lValue, 4, &iLen) == ZEL_OK)
    iUnicodeConnection = static_cast<int16_t>(lValue);
  pRows = pConn->eResults == rmStream ? &StreamedRows() : &StoredRows();
}

SQLResult MYSQLCommand::getConnectionHandle(MYSQL **ppConnection) {
  if (!pConn) return ZEL_ERR_INVALIDHNDL;
  return pConn->getConnectionHandle(ppConnection);
}

SQLResult MYSQLCommand::senderHandle(MYSQL **ppHandle) {
  SQLResult iRc = getConnectionHandle(ppHandle);
  if (iRc == ZEL_OK && pConn->isHeldFor(this) && !pConn->pStreamingCommand->dropWaiting()) {
    pszOwnError = kMsgStreamOpen;
    iRc = kStreamBusy;
  }
  // A reading session may wait for its replica here, or move to the primary: the handle is
  // asked for again.
  if (iRc == ZEL_OK && (iRc = pConn->awaitWrites(&pszOwnError)) == ZEL_OK)
    iRc = getConnectionHandle(ppHandle);
  return iRc;
}

// ---- Preparing and executing --------------------------------------------------------------

SQLResult MYSQLCommand::getNativeSQL(const char *pszSource, char **ppszNative) {
  *ppszNative = strdup(pszSource);
  return *ppszNative ? ZEL_OK : ZEL_ERR_NOMEMORY;
}

SQLResult MYSQLCommand::prepare(unsigned short *pszText, unsigned short uParamCount) {
  // The texts are made before anything changes: a refused text leaves the command as it was.
  pszOwnError = nullptr;
  char *pszNarrow = nullptr;
  SQLResult iRc = ToStatementText(pszText, iUnicodeConnection, &pszNarrow);
  if (iRc != ZEL_OK) return failed(iRc, iRc == ZEL_ERR_INVALIDPARAM ? kBadText : nullptr);
  char *pszNative = nullptr;
  iRc = getNativeSQL(pszNarrow, &pszNative);
  free(pszNarrow);
  if (iRc != ZEL_OK) return failed(iRc);
  char *pszCopy = strdup(pszNative);
  free(pszNative);
  if (!pszCopy) return failed(ZEL_ERR_NOMEMORY);
  free(pszSQL);
  pszSQL = pszCopy;

  uParams = uParamCount;
  // Bindings of an earlier statement do not carry over to this one, nor do its sets.
  uBoundParams = 0;
  if (pBatch) pBatch->resize(0, nullptr, 0, uParams);
  if (uParams != 0) {
    iRc = describeParameters();
    // Without records the statement must not claim parameters it cannot hold.
    if (iRc != ZEL_OK) uParams = 0;
  }
  return failed(iRc);
}

SQLResult MYSQLCommand::execute(SQLCursor **ppCur) {
  if (ppCur) *ppCur = nullptr;
  pszOwnError = nullptr;
  if (pBatch && pBatch->count() > 1) {
    const SQLResult iRc = RunTextBatch(*this);
    bBatchCount = true;
    return iRc;
  }
  if (uParams != uBoundParams) return failed(ZEL_ERR_INVALIDPARAM, kParamsNotSet);
  return exec(ppCur);
}

SQLResult MYSQLCommand::exec(SQLCursor **ppCur) {
  pszOwnError = nullptr;
  startResults();
  bBatchCount = false;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = senderHandle(&pHandle);
  if (iRc != ZEL_OK) return failed(iRc);
  if (!pszSQL) return failed(ZEL_ERR_INVALIDPARAM, kNothingPrepared);
  // A result left open by an earlier execution would be lost, and its further results would
  // put the connection out of step.
  if (MySQLResult || pCols || more.any() || bAheadUnread) {
    iRc = releaseResult();
    if (iRc != ZEL_OK) return failed(iRc);
  }

  if (!bStoredProc && uParams == 0) {
    sqlTrace(pszSQL, 0);
    sqlTrace(kMsgRealQuery, 0);
    iRc = pmysql_real_query(pHandle, pszSQL, strlen(pszSQL));
  } else if (!bStoredProc) {
    char *pszText = nullptr;
    uint32_t ulLen = 0;
    iRc = getParamQuery(&pszText, &ulLen);
    if (iRc != ZEL_OK) return failed(iRc);
    // The trace file shows the statement's markers, not the values, unless TraceValues=1.
    sqlTrace(pszText, 0, pszSQL);
    sqlTrace(kMsgRealQuery, 0);
    iRc = pmysql_real_query(pHandle, pszText, ulLen);
    free(pszText);
  } else if (uParams == 0) {
    char *pszText = nullptr;
    uint32_t ulLen = 0;
    iRc = getProcQuery(&pszText, &ulLen);
    if (iRc != ZEL_OK) return failed(iRc);
    sqlTrace(pszSQL, 0);
    sqlTrace(kMsgRealQuery, 0);
    iRc = pmysql_real_query(pHandle, pszText, ulLen);
    free(pszText);
  } else {
    BOOL bReadBack = 0;
    iRc = execProcedure(pHandle, &bReadBack);
    if (bReadBack) {
      if (iRc != ZEL_OK || !more.any()) return pwzResultError ? iRc : failed(iRc);
      PendingResult first = more.take();
      return failed(presentResult(first, pHandle, ppCur));
    }
  }

  if (iRc == ZEL_OK) iRc = openResult(pHandle, ppCur);
  if (iRc == ZEL_OK) pConn->noteWrites();
  return failed(iRc);
}

SQLResult MYSQLCommand::executeImmediate(unsigned short *pszText, SQLCursor **ppCur) {
  pszOwnError = nullptr;
  startResults();
  bBatchCount = false;
  char *pszNarrow = nullptr;
  SQLResult iRc = ToStatementText(pszText, iUnicodeConnection, &pszNarrow);
  if (ppCur) *ppCur = nullptr;
  if (iRc != ZEL_OK) return failed(iRc, iRc == ZEL_ERR_INVALIDPARAM ? kBadText : nullptr);
  iRc = executeNarrow(pszNarrow, ppCur);
  free(pszNarrow);
  return iRc;
}

SQLResult MYSQLCommand::executeNarrow(const char *pszNarrow, SQLCursor **ppCur) {
  pszOwnError = nullptr;
  startResults();
  bBatchCount = false;
  if (ppCur) *ppCur = nullptr;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = senderHandle(&pHandle);
  if (iRc == ZEL_OK && (MySQLResult || pCols || more.any() || bAheadUnread))
    iRc = releaseResult();
  if (iRc == ZEL_OK) {
    sqlTrace(pszNarrow, 0);
    sqlTrace(kMsgRealQuery, 0);
    iRc = pmysql_real_query(pHandle, pszNarrow, strlen(pszNarrow));
    if (iRc == ZEL_OK) iRc = openResult(pHandle, ppCur);
    if (iRc == ZEL_OK) pConn->noteWrites();
  }
  return failed(iRc);
}

// After a statement succeeded: a cursor over its result set, when it has one.
SQLResult MYSQLCommand::openResult(MYSQL *pHandle, SQLCursor **ppCur) {
  sqlTrace(kMsgFieldCount, 0);
  const unsigned int uFieldCount = pmysql_field_count(pHandle);
  // Columns are numbered in 16 bits: a wider result would read as a cut count (65 536 as none at
  // all, leaving its rows pending). It is taken and freed, so the connection goes on working.
  if (uFieldCount > 0xFFFF) {
    uColumns = 0;
    if (pRows->available()) pRows->take(*this, pHandle);
    SQLResult iRc = releaseResult();
    pszOwnError = kMsgTooManyColumns;
    return iRc != ZEL_OK ? iRc : ZEL_ERR_NOTSUPPORTED;
  }
  uColumns = static_cast<unsigned short>(uFieldCount);
  // Several statements in one text (MultiStatements) and procedure calls have results after
  // this one: read ahead for getNextCursor, so that the connection is free while the host reads
  // (streamed, up to the next result with rows). The count of each is kept, as the library's
  // changes as the results are read. Only asked for when one is pending: asking resets the
  // affected rows.
  const bool bMore = pmysql_more_results && pmysql_more_results(pHandle);
  if (uColumns == 0) {
    if (!bMore) return ZEL_OK;
    iResultCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
    bOwnCount = true;
    return readAhead(pHandle);
  }
  // ResultMode=Cursor: what runs as text has no cursor.
  if (pConn && pConn->eResults == rmCursor) sqlTrace(kMsgCursorText, 0);
  SQLResult iRc = openCursor(pHandle, nullptr, ppCur);
  if (iRc != ZEL_OK || !MySQLResult) return iRc;
  if (pRows == &StreamedRows()) {
    bAheadUnread = true;
    return ZEL_OK;
  }
  if (!bMore) return ZEL_OK;
  iResultCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
  bOwnCount = true;
  return readAhead(pHandle);
}

SQLResult MYSQLCommand::openCursor(MYSQL *pHandle, MYSQL_RES *pStored, SQLCursor **ppCur) {
  // Without the library's function no row can ever be read: no cursor, nothing to take.
  if (!pStored && !pRows->available()) return ZEL_ERR_NOTLOADED;

  MYSQLCursor *pCursor = ppCur ? new (std::nothrow) MYSQLCursor(this, iUnicodeConnection) : nullptr;
  if (!pCursor) {
    // Nobody can read these rows; they are still taken so the connection stays usable.
    if (pStored)
      MySQLResult = pStored;
    else
      pRows->take(*this, pHandle);
    // Columns were announced but none came (out of memory, lost connection): the library's
    // error text tells why, as for a cursor.
    const bool bNoResult = MySQLResult == nullptr;
    SQLResult iRc = releaseResult();
    if (iRc != ZEL_OK) return iRc;
    if (ppCur) return ZEL_ERR_NOMEMORY;
    return bNoResult ? ZEL_ERR_CONNECTFAILED : ZEL_OK;
  }
  *ppCur = pCursor;
  pCursor->AddRef();
  pResultCursor = pCursor;
  if (!pStored) return describeColumns();
  // A result read ahead: taken already, only its columns are described.
  MySQLResult = pStored;
  pCols = static_cast<Column *>(calloc(uColumns, sizeof(Column)));
  if (!pCols) return ZEL_ERR_NOMEMORY;
  sqlTrace(kMsgFetchField, 0);
  MySQLFields = pmysql_fetch_field(MySQLResult);
  if (!MySQLFields) return ZEL_ERR_CONNECTFAILED;
  return describeFields(MySQLFields);
}

SQLResult MYSQLCommand::readAhead(MYSQL *pHandle) {
  bAheadUnread = false;
  const SQLResult iRc =
      more.readAhead(pHandle, pRows != &StreamedRows(), iUnicodeConnection != 0);
  // Rows still on the network hold the connection until getNextCursor reads them.
  if (pConn && more.onWire()) pConn->pStreamingCommand = this;
  return iRc;
}

bool MYSQLCommand::dropTextWaiting() {
  if (!more.onWire()) return false;
  MYSQL *pHandle = nullptr;
  if (getConnectionHandle(&pHandle) != ZEL_OK) return false;
  more.clear(pHandle);
  if (pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
  return true;
}

void MYSQLCommand::startResults() {
  iStreamedRows = -1;
  bOwnCount = false;
  iResultCount = 0;
  free(pwzResultError);
  pwzResultError = nullptr;
}

SQLResult MYSQLCommand::presentResult(PendingResult &item, MYSQL *pHandle, SQLCursor **ppCur) {
  bOwnCount = true;
  iResultCount = item.iCount;
  switch (item.eKind) {
    case PendingResult::kCount:
      uColumns = 0;
      return ZEL_OK;
    case PendingResult::kFailed:
      uColumns = 0;
      iResultCount = -1;
      pwzResultError = item.pwzError;
      return item.iError;
    case PendingResult::kRows:
      uColumns = static_cast<unsigned short>(item.uFields);
      return openCursor(pHandle, item.pResult, ppCur);
    case PendingResult::kOnWire:
    default: {
      bOwnCount = false;
      if (pConn && pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
      uColumns = static_cast<unsigned short>(item.uFields);
      SQLResult iRc = openCursor(pHandle, nullptr, ppCur);
      if (iRc == ZEL_OK && MySQLResult) bAheadUnread = true;
      return iRc;
    }
  }
}

SQLResult MYSQLCommand::getNextCursor(SQLCursor **ppCur) {
  if (ppCur) *ppCur = nullptr;
  pszOwnError = nullptr;
  free(pwzResultError);
  pwzResultError = nullptr;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = senderHandle(&pHandle);
  if (iRc != ZEL_OK) return failed(iRc);
  // The current result goes, with its unread rows; then whatever follows it is read.
  releaseCurrent();
  iStreamedRows = -1;
  if (bAheadUnread) iRc = readAhead(pHandle);
  if (!more.any()) {
    uColumns = 0;
    bOwnCount = true;
    iResultCount = -1;
    if (pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
    return failed(iRc);
  }
  PendingResult item = more.take();
  iRc = presentResult(item, pHandle, ppCur);
  // A failed statement brought its own message.
  return pwzResultError ? iRc : failed(iRc);
}

SQLResult MYSQLCommand::getRowsAffected(int32_t *plRows) {
  if (!plRows) return ZEL_ERR_NOMEMORY;
  *plRows = 0;
  if (bBatchCount && pBatch) {
    *plRows = static_cast<int32_t>(pBatch->iRows);
    return ZEL_OK;
  }
  // Streamed rows are counted as they arrive: the library has no count for them.
  if (iStreamedRows >= 0) {
    *plRows = static_cast<int32_t>(static_cast<uint32_t>(iStreamedRows));
    return ZEL_OK;
  }
  MYSQL *pHandle = nullptr;
  SQLResult iRc = getConnectionHandle(&pHandle);
  if (iRc != ZEL_OK) return failed(iRc);
  sqlTrace(kMsgAffectedRows, 0);
  if (bOwnCount) {
    *plRows = static_cast<int32_t>(static_cast<uint32_t>(iResultCount));
    return ZEL_OK;
  }
  // The low 32 bits: the library's all-ones "no count" reads as -1.
  *plRows = static_cast<int32_t>(static_cast<uint32_t>(pmysql_affected_rows(pHandle)));
  return ZEL_OK;
}

// ---- Closing ------------------------------------------------------------------------------

void MYSQLCommand::freeColumns() {
  if (!pCols) return;
  for (unsigned i = 0; i < uColumns; ++i) {
    free(pCols[i].pszColName);
    free(pCols[i].pszTblName);
  }
  free(pCols);
  pCols = nullptr;
}

void MYSQLCommand::releaseCurrent() {
  // A cursor still held over this result must not go on to read the next one.
  if (pResultCursor) {
    pResultCursor->detach();
    pResultCursor = nullptr;
  }
  freeColumns();
  if (MySQLResult) {
    pRows->free(*this);
    MySQLResult = nullptr;
    MySQLFields = nullptr;
    MySQLRow = nullptr;
    pDataLength = nullptr;
  }
  // Its rows no longer hold the connection; a further result with rows on the network does.
  if (pConn && pConn->pStreamingCommand == this && !more.onWire())
    pConn->pStreamingCommand = nullptr;
}

SQLResult MYSQLCommand::releaseResult() {
  const bool bHeld = MySQLResult != nullptr || more.any() || bAheadUnread;
  releaseCurrent();
  SQLResult iRc = ZEL_OK;
  if (bHeld) {
    // A procedure call, for one, ends with a further result; the next statement would fail
    // with "Commands out of sync" while it is pending. Not while another command streams:
    // nothing of this one can be pending then, and asking would put the library's error on
    // the other's rows.
    MYSQL *pHandle = nullptr;
    const bool bMayRead = getConnectionHandle(&pHandle) == ZEL_OK && !pConn->isHeldFor(this);
    more.clear(bMayRead ? pHandle : nullptr);
    if (bMayRead) {
      if (!pmysql_next_result || !pRows->available()) {
        iRc = ZEL_ERR_NOTLOADED;
      } else {
        while (pmysql_next_result(pHandle) == 0) pRows->discard(pHandle);
      }
    }
  }
  if (pConn && pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
  bAheadUnread = false;
  return iRc;
}

SQLResult MYSQLCommand::close() {
  free(_pszError);
  _pszError = nullptr;
  SQLResult iRc = releaseResult();  // column descriptions first, then the result set
  clearParamMarks();
  if (pBatch) pBatch->resize(0, nullptr, 0, uParams);
  uColumns = 0;
  uBoundParams = 0;
  bOwnCount = false;
  // Only a client library without the functions to drain further results reports anything.
  return iRc;
}

SQLResult MYSQLCommand::releaseCursorResult() {
  const bool bStreamed = pRows == &StreamedRows();
  if (!more.any() && !(bAheadUnread && bStreamed))
    return pOwner ? pOwner->closeFromCursor() : close();
  free(_pszError);
  _pszError = nullptr;
  const bool bAhead = bAheadUnread;
  releaseCurrent();
  MYSQL *pHandle = nullptr;
  SQLResult iRc = ZEL_OK;
  if (bAhead && getConnectionHandle(&pHandle) == ZEL_OK) iRc = readAhead(pHandle);
  bAheadUnread = false;
  if (!more.any()) iRc = releaseResult();
  clearParamMarks();
  uColumns = 0;
  uBoundParams = 0;
  return iRc;
}

// ---- Errors -------------------------------------------------------------------------------

void MYSQLCommand::noteFailure(const FailureCode &code) {
  lastFailure = code;
  if (pConn) pConn->lastFailure = code;
}

SQLResult MYSQLCommand::failed(SQLResult iRc, const char *pszOwn) {
  if (iRc == ZEL_OK) return iRc;
  FailureCode code;
  if (pszOwnError) {
    code.setOwn();
    noteFailure(code);
    return iRc;
  }
  // These codes are the layer's, never the library's: its text, if any, is of something else.
  if (!pszOwn) {
    pszOwn = iRc == ZEL_ERR_INVALIDHNDL ? kMsgNotConnected
             : iRc == ZEL_ERR_NOMEMORY  ? kMsgOutOfMemory
             : iRc == ZEL_ERR_NOTLOADED ? kMissingFunctions
                                        : nullptr;
  }
  if (!pszOwn) {
    MYSQL *pHandle = nullptr;
    const char *pszText = getConnectionHandle(&pHandle) == ZEL_OK ? pmysql_error(pHandle) : "";
    if (!pszText || !*pszText) pszOwn = kMsgNoLibraryText;
    if (!pszOwn) code.setFromHandle(pHandle);
  }
  if (pszOwn) {
    pszOwnError = pszOwn;
    code.setOwn();
  }
  noteFailure(code);
  return iRc;
}

bool MYSQLCommand::batchMessage(unsigned short *puErrorLen) {
  if (pszOwnError != kMsgBatchFailed || !pBatch || !pBatch->pwzMessage) return false;
  free(_pszError);
  const int32_t n = WCHARLen(pBatch->pwzMessage);
  _pszError = static_cast<unsigned short *>(malloc((size_t(n) + 1) * sizeof(unsigned short)));
  if (!_pszError) return false;
  memcpy(_pszError, pBatch->pwzMessage, (size_t(n) + 1) * sizeof(unsigned short));
  *puErrorLen = static_cast<unsigned short>(n > 0xFFFF ? 0xFFFF : n);
  return true;
}

SQLResult MYSQLCommand::getErrorMessageLen(unsigned short *puErrorLen) {
  if (!puErrorLen) return ZEL_ERR_NOMEMORY;
  if (batchMessage(puErrorLen)) return ZEL_OK;
  *puErrorLen = 0;
  free(_pszError);
  _pszError = nullptr;  // so that getErrorMessage never copies more than was announced
  MYSQL *pHandle = nullptr;
  if (pszStmtError && !pszOwnError) {
    // The server writes its messages in the connection's character set.
    _pszError = iUnicodeConnection ? PUTF8ToPWChar(pszStmtError) : PCharToPWChar(pszStmtError);
    *puErrorLen = ClampMessage(_pszError);
  } else if (pszOwnError) {
    _pszError = PCharToPWChar(pszOwnError);
    *puErrorLen = ClampMessage(_pszError);
  } else if (pwzResultError) {
    const size_t uUnits = WCHARLen(pwzResultError) + 1;
    _pszError = static_cast<unsigned short *>(malloc(uUnits * sizeof(unsigned short)));
    if (_pszError) {
      memcpy(_pszError, pwzResultError, uUnits * sizeof(unsigned short));
      *puErrorLen = ClampMessage(_pszError);
    }
  } else if (getConnectionHandle(&pHandle) == ZEL_OK) {
    sqlTrace(kMsgError, 0);
    // The server writes its messages in the connection's character set.
    _pszError = LibraryErrorText(pHandle, iUnicodeConnection != 0);
    *puErrorLen = ClampMessage(_pszError);
  }
  return ZEL_OK;
}

SQLResult MYSQLCommand::getErrorMessage(unsigned short *pszErrorMessage) {
  if (!pszErrorMessage) return ZEL_ERR_NOMEMORY;
  if (_pszError)
    WCHARCpy(pszErrorMessage, _pszError);
  else
    pszErrorMessage[0] = 0;
  return ZEL_OK;
}

// ---- Rows ---------------------------------------------------------------------------------

// ---- Options ------------------------------------------------------------------------------

SQLResult MYSQLCommand::setOption(eSQLCommandOption eCommOption, LONGP lValue) {
  switch (eCommOption) {
    case eCommBlobSize:
      ulBlobSize = static_cast<uint32_t>(lValue);
      return ZEL_OK;
    case eCommStoredProc:
      bStoredProc = static_cast<BOOL>(static_cast<uint32_t>(lValue));
      return ZEL_OK;
    case eCommQualifiedName:
      if (!pConn) return ZEL_ERR_INVALIDHNDL;
      return pConn->setOption(eConnQualifiedName, lValue);
    case eCommBlockWrite: {
      // The sets are named by the 16-bit child position.
      if (lValue < 0 || lValue > 65536) return ZEL_ERR_INVALIDPARAM;
      if (!pBatch) {
        if (lValue <= 1) return ZEL_OK;
        pBatch = new (std::nothrow) ParameterSets();
        if (!pBatch) return ZEL_ERR_NOMEMORY;
      }
      return pBatch->resize(static_cast<uint32_t>(lValue), pParamList, uBoundParams, uParams);
    }
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }
}

SQLResult MYSQLCommand::getOption(eSQLCommandOption eCommOption, pLONGP plValue, short iMaxLen,
                                  short *piLen) {
  eSQLConnectOption eConnOption;
  switch (eCommOption) {
    case eCommBlockWrite:
      // The sets the last batch applied in full: all of them, or the failing set's number.
      if (!plValue) return ZEL_ERR_NOMEMORY;
      *plValue = pBatch ? pBatch->uDone : 0;
      if (piLen) *piLen = sizeof(LONGP);
      return ZEL_OK;
    case eCommGetVendorProperty: {
      // "ErrorCode" and "SQLState" of the command's own last failure; the buffer holds the name.
      auto *pwzBuffer = reinterpret_cast<unsigned short *>(plValue);
      if (!pwzBuffer) return ZEL_ERR_NOMEMORY;
      AnsiBuffer name(pwzBuffer);
      if (!name.Data) return ZEL_ERR_NOMEMORY;
      return WriteFailureProperty(lastFailure, name.Data, pwzBuffer, iMaxLen) ? ZEL_OK
                                                                             : ZEL_ERR_NOTSUPPORTED;
    }
    case eCommQualifiedName:
      eConnOption = eConnQualifiedName;
      break;
    case eCommCatalogName:
      eConnOption = eConnCatalogName;
      break;
    case eCommSchemaName:
      eConnOption = eConnSchemaName;
      break;
    case eCommObjectName:
      eConnOption = eConnObjectName;
      break;
    case eCommQuotedObjectName:
      eConnOption = eConnQuotedObjectName;
      break;
    default:
      return ZEL_ERR_NOTSUPPORTED;
  }
  if (!pConn) return ZEL_ERR_INVALIDHNDL;
  return pConn->getOption(eConnOption, plValue, iMaxLen, piLen);
}

SQLResult MYSQLCommand::numResultColumns(unsigned short *puColumns) {
  if (!puColumns) return ZEL_ERR_NOMEMORY;
  *puColumns = uColumns;
  return ZEL_OK;
}

SQLResult MYSQLCommand::extendedFetch(unsigned short *puRows) {
  (void)puRows;
  return ZEL_ERR_NOTSUPPORTED;
}

// ---- Columns ------------------------------------------------------------------------------

SQLResult MYSQLCommand::describeColumns() {
  if (uColumns == 0) return ZEL_OK;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = getConnectionHandle(&pHandle);
  if (iRc != ZEL_OK) return iRc;
  if (!pRows->available()) return ZEL_ERR_NOTLOADED;

  pCols = static_cast<Column *>(calloc(uColumns, sizeof(Column)));
  // Taken even when the descriptions cannot be made: an untaken result blocks the connection.
  pRows->take(*this, pHandle);
  if (!pCols) return ZEL_ERR_NOMEMORY;
  // Columns were announced but the library has no result (out of memory, lost connection):
  // its error text tells why.
  if (!MySQLResult) return ZEL_ERR_CONNECTFAILED;
  sqlTrace(kMsgFetchField, 0);
  MySQLFields = pmysql_fetch_field(MySQLResult);
  if (!MySQLFields) return ZEL_ERR_CONNECTFAILED;
  return describeFields(MySQLFields);
}

SQLResult MYSQLCommand::describeFields(const MYSQL_FIELD *pFields) {
  if (!pCols) pCols = static_cast<Column *>(calloc(uColumns, sizeof(Column)));
  if (!pCols) return ZEL_ERR_NOMEMORY;
  SQLResult iRc = ZEL_OK;
  for (unsigned i = 0; i < uColumns && iRc == ZEL_OK; ++i) {
    const MYSQL_FIELD &field = pFields[i];
    Column &col = pCols[i];
    col.uColNum = static_cast<uint16_t>(i);
    col.pszColName = strdup(field.name ? field.name : "");
    if (!col.pszColName) iRc = ZEL_ERR_NOMEMORY;
    if (field.table && iRc == ZEL_OK) {
      col.pszTblName = strdup(field.table);
      if (!col.pszTblName) iRc = ZEL_ERR_NOMEMORY;
    }
    col.iUnicode = field.charsetnr == 33 ? 1 : field.charsetnr == 35 ? 2 : 0;
    col.uCharSetNr = field.charsetnr;
    if (iRc != ZEL_OK) break;
    col.iPrecision = static_cast<int16_t>(field.length);
    col.iScale = static_cast<int16_t>(field.decimals);
    col.uLength = static_cast<uint32_t>(field.length);
    col.uPhyType = static_cast<uint16_t>(field.type);
    col.uFlags = field.flags;
    iRc = setLogicalTypeInfo(&col);
  }
  return iRc;
}

SQLResult MYSQLCommand::setLogicalTypeInfo(Column *pCol) {
  if (!pCol) return ZEL_OK;
  pCol->iLogPrecision = pCol->iPrecision;
  pCol->iLogScale = pCol->iScale;
  pCol->uLogLength = pCol->uLength;
  const bool bBinary = (pCol->uFlags & BINARY_FLAG) != 0;
  const uint32_t uFieldLength = pCol->uLength;
  bool bReplaceLength = false;

  auto set = [pCol](uint16_t uType, uint16_t uSub, uint32_t uLogLength) {
    pCol->uLogType = uType;
    pCol->uLogSubType = uSub;
    pCol->uLogLength = uLogLength;
  };

  const FieldType *pField = FieldTypeOf(pCol->uPhyType);
  pCol->uTypeBits = 0;
  if (!pField) return ZEL_ERR_INVALIDTYPE;
  pCol->uNarrowLogType = 0;
  switch (pField->eKind) {
    case fkFixed: {
      if (pCol->uPhyType == MYSQL_TYPE_TIME && bTimeAsText) {
        // The server's text of the value, which holds every TIME (-838:59:59 to 838:59:59).
        if (iUnicodeConnection)
          set(ltWIDESTRING, 0, (uFieldLength + 1) * 2);
        else
          set(ltSTRING, 0, uFieldLength + 1);
        bReplaceLength = true;
        break;
      }
      const LogicalType &type = *LogicalTypeOf(pField->uLogType);
      set(type.uLogType, 0, type.uLogLength);
      if (type.bPrecisionIsLength) pCol->iLogPrecision = static_cast<int16_t>(type.uLogLength);
      // An unsigned integer gets a type that holds its largest value; the signed type of its
      // size still reads the values that fit it.
      const uint16_t uWider = (pCol->uFlags & UNSIGNED_FLAG) && !bUnsignedAsSigned
                                  ? WiderUnsignedType(pCol->uPhyType)
                                  : 0;
      if (uWider) {
        pCol->uNarrowLogType = type.uLogType;
        if (uWider == ltBCD) {
          set(ltBCD, 0, sizeof(FMTBcd));
          pCol->iLogPrecision = 20;  // 18446744073709551615
          pCol->iLogScale = 0;
        } else {
          const LogicalType &wider = *LogicalTypeOf(uWider);
          set(wider.uLogType, 0, wider.uLogLength);
          pCol->iLogPrecision = static_cast<int16_t>(wider.uLogLength);
        }
      }
      break;
    }
    case fkBit:
      // At most 64 bits: 8 bytes behind the 2-byte length.
      set(ltVARBYTES, 0, 10);
      pCol->iLogPrecision = 8;
      break;
    case fkEnum:
      if (bBinary)
        set(ltVARBYTES, 0, uFieldLength + 4);
      else
        set(ltSTRING, 0, uFieldLength + 1);
      bReplaceLength = true;
      break;
    case fkString: {
      const bool bFixed = pCol->uPhyType == MYSQL_TYPE_STRING;
      // Character set 63 holds bytes, not characters (BINARY, VARBINARY, UNHEX(), ...); a
      // binary collation of a real character set (utf8mb4_bin) is still text.
      if (pCol->uCharSetNr == kBinaryCharSet && !bBinaryAsText) {
        if (bFixed)
          set(ltBYTES, 0, uFieldLength);
        else
          set(ltVARBYTES, 0, uFieldLength + 2);
        bReplaceLength = true;
        break;
      }
      const uint16_t uSub = bFixed ? subFIXED : 0;
      if (iUnicodeConnection)
        set(ltWIDESTRING, uSub, (uFieldLength + 1) * 2);
      else
        set(ltSTRING, uSub, uFieldLength + 1);
      bReplaceLength = true;
      break;
    }
    case fkBlob: {
      // As for CHAR and VARCHAR, character set 63 alone holds bytes: TEXT, LONGTEXT and JSON
      // with a binary collation (utf8mb4_bin) carry the binary flag and are still text.
      const bool bBytes = bBinaryAsText ? bBinary : pCol->uCharSetNr == kBinaryCharSet;
      set(ltBLOB, bBytes ? subBINARY : iUnicodeConnection ? subWIDEMEMO : subMEMO, uFieldLength);
      pCol->iLogPrecision = 1;
      break;
    }
  }
  if (bReplaceLength) pCol->uLength = pCol->uLogLength;
  pCol->uTypeBits = TypeBit(pCol->uLogType) | TypeBit(pCol->uNarrowLogType);
  return ZEL_OK;
}

void MYSQLCommand::abandonTextStream() {
  // Nothing is read on: the rows still on the wire go with the connection. A reader in the
  // middle of its rows fails from now on: they did not all come.
  if (MySQLResult && bAheadUnread) {
    pRows->cut(*this);
    if (pResultCursor) {
      pResultCursor->detach(true);
      pResultCursor = nullptr;
    }
    pszOwnError = kMsgStreamCut;
  }
  if (pConn && pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
  more.clear();
  bAheadUnread = false;
  releaseResult();
}
