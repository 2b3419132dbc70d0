// The binary-protocol command and cursor: mysql_stmt_prepare once per prepared text,
// mysql_stmt_execute per execution, parameters bound in their native form, results stored and
// read from binary rows. Whatever the server will not prepare runs on MYSQLCommand's text path.
#include "mystmt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <new>

#include "lsdate.h"
#include "mylib.h"
#include "mybatch.h"
#include "myparam.h"
#include "myvalue.h"
#include "wideutils.h"

namespace {

// The decimals the server gives a floating-point value that has no fixed scale.
constexpr unsigned kNotFixedDec = 31;
// Room for the library's text of a FLOAT or fixed-scale DOUBLE: it formats into at most the
// buffer's length, and the longest such text ("%f" of the largest double) is 317 bytes.
constexpr unsigned long kRealTextRoom = 400;
// A prepare that failed or a value that cannot be bound natively: the text path runs it.
constexpr SQLResult kUseText = -1;
// The server's numbers for a statement the binary protocol does not take and for one it cannot
// parse (ER_UNSUPPORTED_PS, ER_PARSE_ERROR).
constexpr unsigned kErrUnsupportedPs = 1295;
constexpr unsigned kErrParse = 1064;
// The library's answer to a result whose columns differ from the prepared statement's
// (CR_NEW_STMT_METADATA).
constexpr unsigned kErrNewMetadata = 2057;
// A statement whose result the library lost track of, when that result was not one too wide
// to number.
constexpr char kMsgLostResult[] =
    "The client library lost track of the statement's result; the statement runs as text from "
    "now on";
// The first buffer of a streamed text or bytes value; a longer value grows it.
constexpr unsigned long kStreamedBufferStart = 4096;

// How a result column is bound: its buffer type and the bytes of a fixed-size value (0 for
// values of any length, bound as bytes).
struct ResultBinding {
  enum_field_types eType;
  unsigned long ulSize;
};

// A DOUBLE without a fixed scale reads back the same from the server's text, which is its
// shortest exact form; FLOAT and fixed-scale texts are rounded by the server, and are bound as
// text, which the library writes with the server's own formatting.
bool IsNativeDouble(unsigned uType, unsigned uDecimals) {
  return uType == MYSQL_TYPE_DOUBLE && uDecimals >= kNotFixedDec;
}

ResultBinding BindingOf(const MYSQL_FIELD &field) {
  const FieldType *pField = FieldTypeOf(field.type);
  if (!pField || pField->eKind != fkFixed) return {MYSQL_TYPE_STRING, 0};
  const LogicalType &type = *LogicalTypeOf(pField->uLogType);
  if (type.uLogType == ltDOUBLE && !IsNativeDouble(field.type, field.decimals))
    return {MYSQL_TYPE_STRING, kRealTextRoom};
  const enum_field_types eType =
      type.uResultType ? static_cast<enum_field_types>(type.uResultType) : field.type;
  return {eType, type.uResultSize};
}

// A native integer value of the field's width and sign, bound by its type (an unsigned column
// may be described wider than its field). False for an unsigned 64-bit value beyond INT64_MAX,
// which *puValue then holds.
inline __attribute__((always_inline)) bool IntegerAt(const Column &col, const char *p,
                                                     int64_t *piValue, uint64_t *puValue) {
  const bool bUnsigned = (col.uFlags & UNSIGNED_FLAG) != 0;
  switch (col.uPhyType) {
    case MYSQL_TYPE_TINY:
      *piValue = bUnsigned ? int64_t(uint8_t(p[0])) : int64_t(int8_t(p[0]));
      return true;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR: {
      int16_t v;
      memcpy(&v, p, sizeof v);
      *piValue = bUnsigned ? int64_t(uint16_t(v)) : int64_t(v);
      return true;
    }
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG: {
      int32_t v;
      memcpy(&v, p, sizeof v);
      *piValue = bUnsigned ? int64_t(uint32_t(v)) : int64_t(v);
      return true;
    }
    default: {
      int64_t v;
      memcpy(&v, p, sizeof v);
      *piValue = v;
      *puValue = uint64_t(v);
      return !bUnsigned || v >= 0;
    }
  }
}

// The decimal digits of a native integer (as the text path has them), for messages and
// getBcd; the length written, no terminator.
size_t IntegerText(int64_t iValue, uint64_t uValue, bool bBeyondInt64, char *pDest) {
  char *p = pDest;
  uint64_t u = uValue;
  if (!bBeyondInt64) {
    if (iValue < 0) *p++ = '-';
    u = iValue < 0 ? 0 - uint64_t(iValue) : uint64_t(iValue);
  }
  char szDigits[24];
  int n = 0;
  do {
    szDigits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  while (n) *p++ = szDigits[--n];
  return size_t(p - pDest);
}

// Whether a row has a NULL: its flags, a word at a time.
inline bool AnyNull(const my_bool *pNulls, unsigned n) {
  unsigned i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t uWord;
    memcpy(&uWord, pNulls + i, sizeof uWord);
    if (uWord) return true;
  }
  for (; i < n; ++i)
    if (pNulls[i]) return true;
  return false;
}

// A caller's integer of uSize bytes, widened with its sign.
int64_t NativeInteger(const unsigned char *p, unsigned uSize) {
  switch (uSize) {
    case 1:
      return Read<int8_t>(p);
    case 2:
      return Read<int16_t>(p);
    case 4:
      return Read<int32_t>(p);
    default:
      return Read<int64_t>(p);
  }
}

char *PutDigits(char *p, unsigned long uValue, int iMinDigits) {
  char szDigits[24];
  int n = 0;
  do {
    szDigits[n++] = char('0' + uValue % 10);
    uValue /= 10;
  } while (uValue);
  while (n < iMinDigits) szDigits[n++] = '0';
  while (n) *p++ = szDigits[--n];
  return p;
}

char *PutTwo(char *p, unsigned uValue) {
  p[0] = char('0' + uValue / 10 % 10);
  p[1] = char('0' + uValue % 10);
  return p + 2;
}

// The server's text of a TIME value: "[-]hh:mm:ss" and uDecimals digits of the fraction.
size_t TimeText(const MYSQL_TIME &tm, unsigned uDecimals, char *pDest) {
  char *p = pDest;
  if (tm.neg) *p++ = '-';
  const unsigned long uHours = tm.hour + 24ul * tm.day;
  p = uHours < 100 ? PutTwo(p, unsigned(uHours)) : PutDigits(p, uHours, 2);
  *p++ = ':';
  p = PutTwo(p, tm.minute);
  *p++ = ':';
  p = PutTwo(p, tm.second);
  if (uDecimals > 0 && uDecimals <= 6) {
    char szFraction[8];
    PutDigits(szFraction, tm.second_part, 6);
    *p++ = '.';
    memcpy(p, szFraction, uDecimals);
    p += uDecimals;
  }
  return size_t(p - pDest);
}

// Up to iCount unsigned numbers, each after one separator: the texts of FormatDate, FormatTime
// and FormatTimeStamp. False for anything else (a negative year, for one).
bool ReadFields(const char *p, size_t uLen, unsigned *puOut, int iCount) {
  const char *end = p + uLen;
  for (int i = 0; i < iCount; ++i) {
    if (i > 0) {
      if (p >= end || (*p >= '0' && *p <= '9')) return false;
      ++p;
    }
    if (p >= end || *p < '0' || *p > '9') return false;
    unsigned long uValue = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      uValue = uValue * 10 + unsigned(*p - '0');
      if (uValue > 0xFFFFFFu) return false;
    }
    puOut[i] = static_cast<unsigned>(uValue);
  }
  return p == end;
}

// A date, time or date and time as MYSQL_TIME; the fields are y m d h m s.
void PutTime(MYSQL_TIME &tm, enum_mysql_timestamp_type eType, const unsigned (&uFields)[6]) {
  memset(&tm, 0, sizeof tm);
  tm.year = uFields[0];
  tm.month = uFields[1];
  tm.day = uFields[2];
  tm.hour = uFields[3];
  tm.minute = uFields[4];
  tm.second = uFields[5];
  tm.time_type = eType;
}

// A value kept in its native form bound as the text path's literal of it reads on the server;
// false for one that is sent as text there (a negative year, a fraction of a second).
bool BindNative(const Parameter &param, MYSQL_BIND &bind, StmtValue &value) {
  const LogicalType *pType = LogicalTypeOf(param.uLogType);
  if (!pType) return false;
  const unsigned char *const pNative = param.aNative;
  const enum_field_types eType = static_cast<enum_field_types>(pType->uBindType);
  switch (eType) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
      value.iValue = NativeInteger(pNative, pType->uNativeSize);
      break;
    case MYSQL_TYPE_DOUBLE:
      // The literal's text reads back as the same double.
      value.dValue = Read<double>(pNative);
      break;
    case MYSQL_TYPE_DATE: {
      uint16_t uMon = 0, uDay = 0;
      int16_t iYear = 0;
      LsDateDecode(Read<int32_t>(pNative), &uMon, &uDay, &iYear);
      if (iYear < 0) return false;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_DATE, {unsigned(iYear), uMon, uDay, 0, 0, 0});
      break;
    }
    case MYSQL_TYPE_TIME: {
      uint16_t uHour = 0, uMin = 0, uMilSec = 0;
      LsTimeDecode(Read<int32_t>(pNative), &uHour, &uMin, &uMilSec);
      if (uMilSec % 1000) return false;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_TIME, {0, 0, 0, uHour, uMin, uMilSec / 1000u});
      break;
    }
    case MYSQL_TYPE_DATETIME: {
      const SQLLTIMESTAMP ts = Read<SQLLTIMESTAMP>(pNative);
      if (ts.year < 0) return false;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_DATETIME,
              {unsigned(ts.year), ts.month, ts.day, ts.hour, ts.minute, ts.second});
      // Milliseconds, as the text path's literal has them.
      value.tmValue.second_part = (ts.fraction % 1000u) * 1000ul;
      break;
    }
    default:
      return false;
  }
  bind.buffer_type = eType;
  // Integers are read from the 64-bit value at its start, in the bound width (little endian).
  bind.buffer = &value;
  bind.buffer_length = sizeof value;
  return true;
}

// One parameter's binding, in bind and value; kUseText when only the text path can send it.
SQLResult BindValue(const Parameter &param, bool bUtf8mb4, MYSQL_BIND &bind, StmtValue &value) {
  memset(&bind, 0, sizeof bind);
  if (param.iInd == -1) {
    bind.buffer_type = MYSQL_TYPE_NULL;
    return ZEL_OK;
  }
  // The record holds the value's text as the text path sends it, written so that it reads
  // back as the same value; a value without its buffer is sent as the empty text, as there.
  const char *pText = param.pData ? reinterpret_cast<const char *>(param.pData) : "";
  const size_t uLen = param.pData ? param.ulLength : 0;
  const LogicalType *pType = param.pData ? LogicalTypeOf(param.uLogType) : nullptr;
  // UTF-8 that the connection would read in another character set: the text path's literal
  // names its character set, a bound value cannot.
  if (pType && param.uLiteral == litUTF8 && !bUtf8mb4) return kUseText;
  enum_field_types eType =
      pType ? static_cast<enum_field_types>(pType->uBindType) : MYSQL_TYPE_STRING;
  unsigned uFields[6] = {0, 0, 0, 0, 0, 0};
  switch (eType) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
      value.iValue = TextToInteger(pText, uLen);
      break;
    case MYSQL_TYPE_DOUBLE:
      value.dValue = TextToDouble(pText, uLen);
      break;
    case MYSQL_TYPE_DATE:
      if (!ReadFields(pText, uLen, uFields, 3)) eType = MYSQL_TYPE_STRING;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_DATE, uFields);
      break;
    case MYSQL_TYPE_TIME:
      if (!ReadFields(pText, uLen, uFields + 3, 3)) eType = MYSQL_TYPE_STRING;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_TIME, uFields);
      break;
    case MYSQL_TYPE_DATETIME:
      if (!ReadFields(pText, uLen, uFields, 6)) eType = MYSQL_TYPE_STRING;
      PutTime(value.tmValue, MYSQL_TIMESTAMP_DATETIME, uFields);
      break;
    case MYSQL_TYPE_NEWDECIMAL:
      break;
    default:
      // Text and bytes in the connection's character set, exactly as the text path's literal.
      eType = MYSQL_TYPE_STRING;
      break;
  }
  bind.buffer_type = eType;
  if (eType == MYSQL_TYPE_STRING || eType == MYSQL_TYPE_NEWDECIMAL) {
    bind.buffer = const_cast<char *>(pText);
    bind.buffer_length = static_cast<unsigned long>(uLen);
    bind.length_value = static_cast<unsigned long>(uLen);
    bind.length = &bind.length_value;
    return ZEL_OK;
  }
  // Integers are read from the 64-bit value at its start, in the bound width (little endian).
  bind.buffer = &value;
  bind.buffer_length = sizeof value;
  return ZEL_OK;
}

// Whether a statement text calls a procedure: CALL after blanks and comments.
bool IsCallText(const char *p) {
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (p[0] == '/' && p[1] == '*') {
      const char *end = strstr(p + 2, "*/");
      if (!end) return false;
      p = end + 2;
    } else if ((p[0] == '-' && p[1] == '-' && (p[2] == ' ' || p[2] == '\t')) || p[0] == '#') {
      while (*p && *p != '\n') ++p;
    } else {
      break;
    }
  }
  return (p[0] | 0x20) == 'c' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'l' &&
         (p[3] | 0x20) == 'l' && !((p[4] >= 'a' && p[4] <= 'z') || (p[4] >= 'A' && p[4] <= 'Z') ||
                                   (p[4] >= '0' && p[4] <= '9') || p[4] == '_');
}

// The library's failures while reading an answer (lost, gone, a malformed packet, out of step,
// out of memory): how much of the answer is left unread is not known.
bool LeavesConnectionOutOfStep(unsigned uErrno) {
  switch (uErrno) {
    case 2006:  // CR_SERVER_GONE_ERROR
    case 2008:  // CR_OUT_OF_MEMORY
    case 2013:  // CR_SERVER_LOST
    case 2014:  // CR_COMMANDS_OUT_OF_SYNC
    case 2027:  // CR_MALFORMED_PACKET
    case 2055:  // CR_SERVER_LOST_EXTENDED
      return true;
    default:
      return false;
  }
}

// A failure that neither the statement nor the connection has a number for: the library did
// not understand the server's answer.
bool FailedSilently(MYSQL *pHandle, MYSQL_STMT *pStatement) {
  return pmysql_stmt_errno(pStatement) == 0 && (!pmysql_errno || pmysql_errno(pHandle) == 0);
}

// Whether a statement got as far as its prepare, asked through the library's public
// mysql_stmt_attr_get. A library that cannot tell counts it as prepared: its failure is then
// reported as it is, and a statement that may have run is never sent a second time.
bool WasPrepared(MYSQL_STMT *pStatement) {
  enum mysql_stmt_state eState = MYSQL_STMT_INITTED;
  if (!pmysql_stmt_attr_get ||
      pmysql_stmt_attr_get(pStatement, STMT_ATTR_STATE, &eState) != 0)
    return true;
  return eState >= MYSQL_STMT_PREPARED;
}

}  // namespace

bool StmtFunctionsBound() {
  return pmysql_stmt_init && pmysql_stmt_prepare && pmysql_stmt_execute && pmysql_stmt_close &&
         pmysql_stmt_bind_param && pmysql_stmt_bind_result && pmysql_stmt_fetch &&
         pmysql_stmt_fetch_column && pmysql_stmt_store_result && pmysql_stmt_free_result &&
         pmysql_stmt_result_metadata && pmysql_stmt_error && pmysql_stmt_errno &&
         pmysql_stmt_attr_set &&
         pmysql_stmt_field_count && pmysql_stmt_param_count && pmysql_stmt_next_result &&
         pmysql_stmt_more_results && pmysql_fetch_field && pmysql_free_result;
}

// ---- Command ------------------------------------------------------------------------------

MYSQLStmtCommand::MYSQLStmtCommand()
    : pStmt(nullptr),
      pResultStmt(nullptr),
      pOnceStmt(nullptr),
      pStmtMeta(nullptr),
      bTextOnly(0),
      pParamBinds(nullptr),
      pParamValues(nullptr),
      uParamBinds(0),
      pBoundStmt(nullptr),
      pResultBinds(nullptr),
      ppRowValues(nullptr),
      ppRowBuffers(nullptr),
      pRowLengths(nullptr),
      pRowNulls(nullptr),
      bStreamed(false),
      bNoCount(false) {
  // Fixed-size values are kept native for the bindings, their text written only when needed.
  text.bKeepsNative = true;
  text.pOwner = this;
}

SQLResult MYSQLStmtCommand::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLStmtCommand::AddRef() { return static_cast<uint32_t>(++iRefCount); }

uint32_t MYSQLStmtCommand::Release() {
  // The marks go with the count, or parameters set again would never count.
  text.clearParamMarks();
  text.uBoundParams = 0;
  if (--iRefCount != 0) return static_cast<uint32_t>(iRefCount);
  delete this;
  return 0;
}

void MYSQLStmtCommand::setConnection(MYSQLConnection *pConnection) {
  text.setConnection(pConnection);
}

MYSQLStmtCommand::~MYSQLStmtCommand() {
  // Rows still on the network hold the connection, which is then alive (its close would have
  // cut them first): it is let go, and never calls into this command again. Closing the
  // statements below reads them to their end.
  if (((bStreamed && pResultStmt) || pMoreStmt) && text.pConn &&
      text.pConn->pStreamingCommand == &text)
    text.pConn->pStreamingCommand = nullptr;
  if (pStmtMeta) pmysql_free_result(pStmtMeta);
  // A library whose connection is gone has already let go of the statement's server side.
  if (pOnceStmt) pmysql_stmt_close(pOnceStmt);
  if (pStmt) pmysql_stmt_close(pStmt);
  freeResultBuffers();
  free(pParamBinds);
  free(pParamValues);
}

void MYSQLStmtCommand::closeStatement(MYSQL_STMT **ppStatement) {
  if (!*ppStatement) return;
  // A statement made later at the same address has nothing bound.
  if (*ppStatement == pBoundStmt) pBoundStmt = nullptr;
  sqlTrace(kMsgStmtClose, 0);
  pmysql_stmt_close(*ppStatement);
  *ppStatement = nullptr;
}

SQLResult MYSQLStmtCommand::newStatement(MYSQL *pHandle, MYSQL_STMT **ppStmt,
                                         const char *pszText) {
  sqlTrace(kMsgStmtInit, 0);
  MYSQL_STMT *pNew = pmysql_stmt_init(pHandle);
  *ppStmt = pNew;
  if (!pNew) return ZEL_ERR_NOMEMORY;
  // ResultMode=Cursor: a read-only server-side cursor sends FetchSize rows a round trip. A
  // procedure call has none (the server sends its results whole), and is read stored.
  bool bCursor = text.pConn && text.pConn->eResults == rmCursor;
  if (bCursor && IsCallText(pszText)) {
    sqlTrace(kMsgCursorCall, 0);
    bCursor = false;
  }
  (ppStmt == &pStmt ? bStmtCursor : bOnceCursor) = bCursor;
  if (bCursor) {
    const unsigned long ulType = CURSOR_TYPE_READ_ONLY;
    const unsigned long ulRows = static_cast<unsigned long>(text.pConn->settings.iFetchSize);
    // Without them the rows would come whole, unasked: the statement fails instead.
    sqlTrace(kMsgStmtAttrSet, 0);
    if (pmysql_stmt_attr_set(pNew, STMT_ATTR_CURSOR_TYPE, &ulType) != 0)
      return statementFailed(ppStmt, 0);
    sqlTrace(kMsgStmtAttrSet, 0);
    if (pmysql_stmt_attr_set(pNew, STMT_ATTR_PREFETCH_ROWS, &ulRows) != 0)
      return statementFailed(ppStmt, 0);
    return ZEL_OK;
  }
  // The longest value of each column sizes its buffer, so a stored row is never cut.
  const my_bool bUpdate = 1;
  sqlTrace(kMsgStmtAttrSet, 0);
  if (pmysql_stmt_attr_set(pNew, STMT_ATTR_UPDATE_MAX_LENGTH, &bUpdate) != 0)
    return statementFailed(ppStmt, 0);
  return ZEL_OK;
}

void MYSQLStmtCommand::keepStatementError(MYSQL_STMT *pStatement) {
  free(text.pszStmtError);
  sqlTrace(kMsgStmtError, 0);
  const char *pszText = pmysql_stmt_error(pStatement);
  // A failure while reading the network is the connection's, and only it has the text then.
  MYSQL *pHandle = nullptr;
  text.getConnectionHandle(&pHandle);
  if ((!pszText || !*pszText) && pHandle) {
    sqlTrace(kMsgError, 0);
    pszText = pmysql_error(pHandle);
  }
  text.pszStmtError = strdup(pszText ? pszText : "");
  FailureCode code;
  code.setFromStatement(pStatement, pHandle);
  text.noteFailure(code);
}

SQLResult MYSQLStmtCommand::lostWideResult(MYSQL *pHandle, MYSQL_STMT **ppStatement) {
  if (pmysql_stmt_field_count(*ppStatement) != 0 || !FailedSilently(pHandle, *ppStatement))
    return kUseText;
  // The prepare answer's column descriptions were left unread; the execution took them for a
  // result of its own and failed on them. The real result follows, its count in full: read,
  // its rows skipped (what freeing an unread result does), and the connection is in step.
  SQLResult iRc = ZEL_ERR_CONNECTFAILED;
  if (pmysql_read_query_result) {
    sqlTrace(kMsgReadQueryResult, 0);
    if (pmysql_read_query_result(pHandle) == 0) {
      sqlTrace(kMsgFieldCount, 0);
      const unsigned int uFieldCount = pmysql_field_count(pHandle);
      bool bSkipped = true;
      if (uFieldCount > 0) {
        sqlTrace(kMsgSkipResult, 0);
        bSkipped = SkipUnreadResult(pHandle);
      }
      if (bSkipped && uFieldCount > 0xFFFF) iRc = ZEL_ERR_NOTSUPPORTED;
    }
  }
  closeStatement(ppStatement);
  // The text path refuses the same result with the same code and message.
  if (ppStatement == &pStmt) bTextOnly = 1;
  text.pszOwnError = iRc == ZEL_ERR_NOTSUPPORTED ? kMsgTooManyColumns : kMsgLostResult;
  return iRc;
}

SQLResult MYSQLStmtCommand::statementFailed(MYSQL_STMT **ppStatement, int iCode) {
  keepStatementError(*ppStatement);
  closeStatement(ppStatement);
  return iCode ? static_cast<SQLResult>(iCode) : ZEL_ERR_CONNECTFAILED;
}

SQLResult MYSQLStmtCommand::prepare(unsigned short *pszText, unsigned short uParamCount) {
  const char *pszOld = text.pszSQL;
  const SQLResult iRc = text.prepare(pszText, uParamCount);
  if (text.pszSQL == pszOld) return iRc;  // refused: the command is as it was
  // Results of the old text that nobody asked for go.
  if (pMoreStmt) {
    dropBinaryMore();
    if (text.pConn && text.pConn->pStreamingCommand == &text && !pResultStmt)
      text.pConn->pStreamingCommand = nullptr;
    if (pOnceStmt != pResultStmt) closeStatement(&pOnceStmt);
  }
  // The old text's statement goes; one whose result is still read goes with that result.
  if (pStmt && pStmt == pResultStmt) {
    closeStatement(&pOnceStmt);
    pOnceStmt = pStmt;
    pStmt = nullptr;
  } else {
    closeStatement(&pStmt);
  }
  bTextOnly = 0;
  return iRc;
}

SQLResult MYSQLStmtCommand::execute(SQLCursor **ppCur) {
  if (ppCur) *ppCur = nullptr;
  if (text.pBatch && text.pBatch->count() > 1) {
    text.pszOwnError = nullptr;
    const SQLResult iRc = RunStmtBatch(*this);
    text.bBatchCount = true;
    return iRc;
  }
  return executeOne(ppCur);
}

SQLResult MYSQLStmtCommand::executeOne(SQLCursor **ppCur) {
  // Parameters not set are refused there, with the message.
  if (text.uParams != text.uBoundParams) return text.execute(ppCur);
  // A procedure call keeps the text path, with its read-back of output values.
  if (text.bStoredProc || bTextOnly) return execText(ppCur);
  return execBinary(ppCur);
}

SQLResult MYSQLStmtCommand::execText(SQLCursor **ppCur) {
  // A binary execution's failure is not this one's.
  free(text.pszStmtError);
  text.pszStmtError = nullptr;
  releaseBinaryResult();
  bBinaryResults = false;
  return text.exec(ppCur);
}

SQLResult MYSQLStmtCommand::prepareStatement(MYSQL *pHandle) {
  SQLResult iRc = newStatement(pHandle, &pStmt, text.pszSQL);
  if (iRc != ZEL_OK) return iRc;
  sqlTrace(text.pszSQL, 0);
  sqlTrace(kMsgStmtPrepare, 0);
  // Whatever the server refuses to prepare runs as text, which reports any error of its own.
  // A text the binary protocol never takes (several statements, a statement it does not
  // support, one it cannot parse) stays text; after any other failure (a table not there yet)
  // the next execution tries again.
  if (pmysql_stmt_prepare(pStmt, text.pszSQL, strlen(text.pszSQL)) != 0) {
    const unsigned uErrno = pmysql_stmt_errno(pStmt);
    if (LeavesConnectionOutOfStep(uErrno)) return outOfStep(&pStmt);
    if (uErrno == kErrUnsupportedPs || uErrno == kErrParse) bTextOnly = 1;
    closeStatement(&pStmt);
    return kUseText;
  }
  // Markers the server counts differently from the host are the host's to sort out, as text.
  sqlTrace(kMsgStmtParamCount, 0);
  if (pmysql_stmt_param_count(pStmt) != text.uParams) {
    closeStatement(&pStmt);
    bTextOnly = 1;
    return kUseText;
  }
  uStmtSession = text.pConn ? text.pConn->uSession : 0;
  return ZEL_OK;
}

SQLResult MYSQLStmtCommand::outOfStep(MYSQL_STMT **ppStatement) {
  keepStatementError(*ppStatement);
  closeStatement(ppStatement);
  // Whatever of the answer the library left unread would be read as the next statement's.
  char *pszWhy = text.pszStmtError;
  const char kFormat[] =
      "The server's answer could not be read (%s); the connection was closed, as what is left "
      "of the answer would be taken for the next statement's";
  const size_t uSize = sizeof kFormat + (pszWhy ? strlen(pszWhy) : 0);
  text.pszStmtError = static_cast<char *>(malloc(uSize));
  if (text.pszStmtError) snprintf(text.pszStmtError, uSize, kFormat, pszWhy ? pszWhy : "");
  free(pszWhy);
  if (text.pConn) text.pConn->disconnect();
  return ZEL_ERR_CONNECTFAILED;
}

SQLResult MYSQLStmtCommand::execBinary(SQLCursor **ppCur) {
  text.pszOwnError = nullptr;
  text.startResults();
  bBinaryResults = false;
  text.bBatchCount = false;
  free(text.pszStmtError);
  text.pszStmtError = nullptr;
  text.iStreamedRows = -1;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = text.senderHandle(&pHandle);
  if (iRc != ZEL_OK) return text.failed(iRc);
  if (!text.pszSQL) return text.exec(ppCur);  // refused there: nothing prepared
  iRc = releaseAll();
  if (iRc != ZEL_OK) return text.failed(iRc);
  bNoCount = false;

  // A statement prepared on an earlier session of the connection is gone from the server:
  // the text is prepared again on this one.
  if (pStmt && text.pConn && uStmtSession != text.pConn->uSession) closeStatement(&pStmt);
  // The statement prepared where it is not, its parameters bound, and executed: 0 or the
  // library's answer; kUseText, or a failure with its message kept, in *piRc.
  auto run = [&](SQLResult *piRc) {
    SQLResult iStep = pStmt ? ZEL_OK : prepareStatement(pHandle);
    if (iStep == ZEL_OK) iStep = bindParameters(pHandle);
    if (iStep != ZEL_OK) {
      *piRc = iStep == kUseText ? iStep : reported(iStep);
      return -1;
    }
    sqlTrace(text.pszSQL, 0);
    sqlTrace(kMsgStmtExecute, 0);
    return pmysql_stmt_execute(pStmt);
  };
  iRc = ZEL_OK;
  int iExec = run(&iRc);
  // The table changed under the prepared statement (a column added, for one): the server
  // prepared it again and its result has a shape the bindings do not. The statement is
  // prepared anew and runs once more, as its rows were not read; a procedure call, which may
  // change data, is not run twice.
  if (iRc == ZEL_OK && iExec != 0 && pmysql_stmt_errno(pStmt) == kErrNewMetadata &&
      !IsCallText(text.pszSQL)) {
    closeStatement(&pStmt);
    iExec = run(&iRc);
  }
  if (iRc == kUseText) return text.exec(ppCur);
  if (iRc != ZEL_OK) return iRc;
  if (iExec != 0) {
    iRc = lostWideResult(pHandle, &pStmt);
    return iRc != kUseText ? iRc : statementFailed(&pStmt, iExec);
  }
  iRc = openBinaryResult(&pStmt, ppCur);
  if (iRc == ZEL_OK) text.pConn->noteWrites();
  return reported(iRc);
}

SQLResult MYSQLStmtCommand::bindParameters(MYSQL *pHandle) {
  if (text.uParams == 0) return ZEL_OK;
  if (!text.pParamList) return ZEL_ERR_INVALIDPARAM;
  if (uParamBinds != text.uParams) {
    free(pParamBinds);
    free(pParamValues);
    uParamBinds = 0;
    pBoundStmt = nullptr;
    pParamBinds = static_cast<MYSQL_BIND *>(calloc(text.uParams, sizeof(MYSQL_BIND)));
    pParamValues = static_cast<StmtValue *>(calloc(text.uParams, sizeof(StmtValue)));
    if (!pParamBinds || !pParamValues) return ZEL_ERR_NOMEMORY;
    uParamBinds = text.uParams;
  }
  const bool bUtf8mb4 = IsUtf8mb4(pHandle);
  // The library keeps a copy of the bindings and reads lengths and values through their
  // pointers at each execution: they are bound again only when a type or a buffer moved.
  bool bRebind = pBoundStmt != pStmt;
  for (unsigned i = 0; i < text.uParams; ++i) {
    MYSQL_BIND &bind = pParamBinds[i];
    const enum_field_types eOldType = bind.buffer_type;
    const void *const pOldBuffer = bind.buffer;
    Parameter &param = text.pParamList[i];
    memset(&bind, 0, sizeof bind);
    const bool bNative =
        param.uNativeLength && param.iInd != -1 && BindNative(param, bind, pParamValues[i]);
    // A value the binding cannot take natively is bound from its text.
    SQLResult iRc = bNative ? ZEL_OK : text.writeParamText(param);
    if (iRc == ZEL_OK && !bNative) iRc = BindValue(param, bUtf8mb4, bind, pParamValues[i]);
    if (iRc != ZEL_OK) {
      pBoundStmt = nullptr;
      return iRc;
    }
    if (bind.buffer_type != eOldType || bind.buffer != pOldBuffer) bRebind = true;
  }
  if (!bRebind) return ZEL_OK;
  sqlTrace(kMsgStmtBindParam, 0);
  if (pmysql_stmt_bind_param(pStmt, pParamBinds) != 0) {
    pBoundStmt = nullptr;
    return statementFailed(&pStmt, 1);
  }
  pBoundStmt = pStmt;
  return ZEL_OK;
}

SQLResult MYSQLStmtCommand::executeImmediate(unsigned short *pszText, SQLCursor **ppCur) {
  text.pszOwnError = nullptr;
  free(text.pszStmtError);
  text.pszStmtError = nullptr;
  text.startResults();
  bBinaryResults = false;
  if (ppCur) *ppCur = nullptr;
  char *pszNarrow = nullptr;
  // A text that cannot be sent is refused there, with the message.
  SQLResult iRc = ToStatementText(pszText, text.iUnicodeConnection, &pszNarrow);
  if (iRc != ZEL_OK) return text.executeImmediate(pszText, ppCur);
  MYSQL *pHandle = nullptr;
  iRc = text.senderHandle(&pHandle);
  if (iRc == ZEL_OK) iRc = releaseAll();
  bNoCount = false;
  if (iRc == ZEL_OK) iRc = newStatement(pHandle, &pOnceStmt, pszNarrow);
  if (iRc != ZEL_OK) {
    free(pszNarrow);
    return reported(iRc);
  }

  const size_t uLen = strlen(pszNarrow);
  bool bText = false;
  int iExec = 0;
  if (pmariadb_stmt_execute_direct) {
    sqlTrace(pszNarrow, 0);
    sqlTrace(kMsgStmtExecuteDirect, 0);
    iExec = pmariadb_stmt_execute_direct(pOnceStmt, pszNarrow, uLen);
    // Prepare and execution went out together: an unreadable prepare answer leaves the
    // execution's answer unread too.
    if (iExec != 0 && !WasPrepared(pOnceStmt) &&
        LeavesConnectionOutOfStep(pmysql_stmt_errno(pOnceStmt))) {
      free(pszNarrow);
      return outOfStep(&pOnceStmt);
    }
    // Only a statement that was never prepared, or one that wants parameters, is sent again
    // as text: one that failed while executing must not run twice. The exception is a query
    // whose prepare answer the library could not read (more than 65 536 columns: it counts
    // them in 16 bits, then finds more descriptions), which fails without a message: the text
    // path refuses its result. One counted as no columns at all is lostWideResult's.
    bText = iExec != 0 && (!WasPrepared(pOnceStmt) || pmysql_stmt_param_count(pOnceStmt) != 0 ||
                           (pmysql_stmt_field_count(pOnceStmt) != 0 &&
                            FailedSilently(pHandle, pOnceStmt)));
  } else {
    sqlTrace(pszNarrow, 0);
    sqlTrace(kMsgStmtPrepare, 0);
    bText = pmysql_stmt_prepare(pOnceStmt, pszNarrow, uLen) != 0;
    if (bText && LeavesConnectionOutOfStep(pmysql_stmt_errno(pOnceStmt))) {
      free(pszNarrow);
      return outOfStep(&pOnceStmt);
    }
    if (!bText) {
      sqlTrace(kMsgStmtParamCount, 0);
      bText = pmysql_stmt_param_count(pOnceStmt) != 0;
    }
    if (!bText) {
      sqlTrace(pszNarrow, 0);
      sqlTrace(kMsgStmtExecute, 0);
      iExec = pmysql_stmt_execute(pOnceStmt);
    }
  }
  if (bText) {
    closeStatement(&pOnceStmt);
    iRc = text.executeNarrow(pszNarrow, ppCur);
  } else if (iExec != 0) {
    iRc = lostWideResult(pHandle, &pOnceStmt);
    if (iRc == kUseText) iRc = statementFailed(&pOnceStmt, iExec);
  } else {
    iRc = openBinaryResult(&pOnceStmt, ppCur);
    if (iRc == ZEL_OK) text.pConn->noteWrites();
    // Closing the statement resets the library's count: a statement without rows keeps its own.
    if (iRc == ZEL_OK && text.uColumns == 0) {
      text.iResultCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
      text.bOwnCount = true;
    }
    // Kept only while its results are being read.
    if (pResultStmt != pOnceStmt && pMoreStmt != pOnceStmt) closeStatement(&pOnceStmt);
  }
  free(pszNarrow);
  return reported(iRc);
}

// After a statement succeeded: its result stored and a cursor over it, when it has one.
SQLResult MYSQLStmtCommand::openBinaryResult(MYSQL_STMT **ppStatement, SQLCursor **ppCur) {
  MYSQL_STMT *const pStatement = *ppStatement;
  sqlTrace(kMsgStmtFieldCount, 0);
  const unsigned int uFieldCount = pmysql_stmt_field_count(pStatement);
  // Columns are numbered in 16 bits; a wider result is dropped, as on the text path.
  if (uFieldCount > 0xFFFF) {
    text.uColumns = 0;
    sqlTrace(kMsgStmtFreeResult, 0);
    pmysql_stmt_free_result(pStatement);
    drainResults(pStatement);
    text.pszOwnError = kMsgTooManyColumns;
    return ZEL_ERR_NOTSUPPORTED;
  }
  text.uColumns = static_cast<unsigned short>(uFieldCount);
  bBinaryResults = true;
  bBinAhead = false;
  if (text.uColumns == 0) return ZEL_OK;
  pResultStmt = pStatement;

  MYSQLStmtCursor *pCursor =
      ppCur ? new (std::nothrow) MYSQLStmtCursor(this, text.iUnicodeConnection) : nullptr;
  // Streamed, the rows stay on the network and the connection is this command's until they
  // are read or dropped; stored, they are taken whatever follows: an untaken result blocks the
  // connection.
  bStreamed = text.pRows == &StreamedRows();
  // A statement with a cursor asked for is fetched FetchSize rows at a time, the connection
  // free between fetches; where the server opened none the library has stored the rows.
  bCursorRead = pStatement == pStmt ? bStmtCursor : pStatement == pOnceStmt && bOnceCursor;
  bCursorEnded = false;
  int iStore = 0;
  if (bCursorRead) {
    bStreamed = false;
    unsigned int uStatus = 0;
    if (pmariadb_get_infov &&
        pmariadb_get_infov(text.pConn->pConnection, MARIADB_CONNECTION_SERVER_STATUS,
                           &uStatus) == 0 &&
        !(uStatus & SERVER_STATUS_CURSOR_EXISTS)) {
      sqlTrace(kMsgCursorNone, 0);
      bCursorEnded = true;
    }
  } else if (bStreamed) {
    text.iStreamedRows = 0;
    text.iStreamEnd = ZEL_ERR_EOF;
    if (text.pConn) text.pConn->pStreamingCommand = &text;
  } else {
    sqlTrace(kMsgStmtStoreResult, 0);
    iStore = pmysql_stmt_store_result(pStatement);
  }
  if (!pCursor) {
    // Nobody can read these rows; they were taken so the connection stays usable.
    if (iStore != 0) {
      pResultStmt = nullptr;
      statementFailed(ppStatement, iStore);
      return ZEL_ERR_CONNECTFAILED;
    }
    releaseBinaryResult();
    return ppCur ? ZEL_ERR_NOMEMORY : ZEL_OK;
  }
  *ppCur = pCursor;
  pCursor->AddRef();
  text.pResultCursor = pCursor;
  if (iStore != 0) {
    // The rows announced did not come (an error while the server made them, a lost
    // connection): as on the text path, the cursor over empty columns, 12 and the message.
    pResultStmt = nullptr;
    statementFailed(ppStatement, iStore);
    text.pCols = static_cast<Column *>(calloc(text.uColumns, sizeof(Column)));
    return text.pCols ? ZEL_ERR_CONNECTFAILED : ZEL_ERR_NOMEMORY;
  }

  sqlTrace(kMsgStmtResultMetadata, 0);
  pStmtMeta = pmysql_stmt_result_metadata(pStatement);
  if (!pStmtMeta) return ZEL_ERR_CONNECTFAILED;
  sqlTrace(kMsgFetchField, 0);
  text.MySQLFields = pmysql_fetch_field(pStmtMeta);
  if (!text.MySQLFields) return ZEL_ERR_CONNECTFAILED;
  SQLResult iRc = bindResults(text.MySQLFields);
  // A column without a logical type still leaves the cursor handed out, as on the text path.
  const SQLResult iDescribed = text.describeFields(text.MySQLFields);
  return iRc != ZEL_OK ? iRc : iDescribed;
}

SQLResult MYSQLStmtCommand::bindResults(const MYSQL_FIELD *pFields) {
  pResultBinds = static_cast<MYSQL_BIND *>(calloc(text.uColumns, sizeof(MYSQL_BIND)));
  ppRowValues = static_cast<char **>(calloc(text.uColumns, sizeof(char *)));
  ppRowBuffers = static_cast<char **>(calloc(text.uColumns, sizeof(char *)));
  pRowLengths = static_cast<unsigned long *>(calloc(text.uColumns, sizeof(unsigned long)));
  pRowNulls = static_cast<my_bool *>(calloc(text.uColumns, sizeof(my_bool)));
  if (!pResultBinds || !ppRowValues || !ppRowBuffers || !pRowLengths || !pRowNulls)
    return ZEL_ERR_NOMEMORY;
  for (unsigned i = 0; i < text.uColumns; ++i) {
    // TimeAsText=1: the library writes the server's text of the TIME (at most
    // "-838:59:59.999999").
    const ResultBinding binding = text.bTimeAsText && pFields[i].type == MYSQL_TYPE_TIME
                                      ? ResultBinding{MYSQL_TYPE_STRING, 24}
                                      : BindingOf(pFields[i]);
    MYSQL_BIND &bind = pResultBinds[i];
    bind.buffer_type = binding.eType;
    bind.is_unsigned = (pFields[i].flags & UNSIGNED_FLAG) != 0;
    // Stored, the longest value is known; streamed, a longer value than the first guess grows
    // its buffer when it comes.
    const unsigned long ulGuess =
        bStreamed || bCursorRead
            ? std::min<unsigned long>(pFields[i].length, kStreamedBufferStart)
            : pFields[i].max_length;
    bind.buffer_length = binding.ulSize ? binding.ulSize : ulGuess;
    // One byte at least, so that an empty value has a buffer to point at.
    bind.buffer = malloc(bind.buffer_length ? bind.buffer_length : 1);
    if (!bind.buffer) return ZEL_ERR_NOMEMORY;
    ppRowBuffers[i] = static_cast<char *>(bind.buffer);
    bind.length = &pRowLengths[i];
    bind.is_null = &pRowNulls[i];
  }
  sqlTrace(kMsgStmtBindResult, 0);
  if (pmysql_stmt_bind_result(pResultStmt, pResultBinds) != 0) return rowsFailed();
  bRowRebuild = true;
  return ZEL_OK;
}

SQLResult MYSQLStmtCommand::growTruncated() {
  MYSQL_STMT *const pStatement = pResultStmt;
  for (unsigned i = 0; i < text.uColumns; ++i) {
    MYSQL_BIND &bind = pResultBinds[i];
    if (pRowNulls[i] || pRowLengths[i] <= bind.buffer_length) continue;
    void *pBigger = realloc(bind.buffer, pRowLengths[i]);
    if (!pBigger) {
      // The row cannot be read whole, and the next fetch would go on past it: the reading
      // ends here, as after a row that failed.
      rowsFailed();
      free(text.pszStmtError);
      text.pszStmtError = strdup(kMsgOutOfMemory);
      return ZEL_ERR_NOMEMORY;
    }
    bind.buffer = pBigger;
    bind.buffer_length = pRowLengths[i];
    ppRowBuffers[i] = static_cast<char *>(pBigger);
    sqlTrace(kMsgStmtFetchColumn, 0);
    // A value not fetched whole would be read cut: the row fails instead, with the reason.
    if (pmysql_stmt_fetch_column(pStatement, &bind, i, 0) != 0) return rowsFailed();
  }
  // The larger buffers serve the rows that follow.
  sqlTrace(kMsgStmtBindResult, 0);
  if (pmysql_stmt_bind_result(pStatement, pResultBinds) != 0) return rowsFailed();
  bRowRebuild = true;
  return ZEL_OK;
}

// Runs once per row: the values stay in their bound buffers, and the row handed to the getters
// points at them.
SQLResult MYSQLStmtCommand::rowsFailed() {
  keepStatementError(pResultStmt);
  // The rows that follow are not read any more.
  freeResultBuffers();
  return ZEL_ERR_CONNECTFAILED;
}

SQLResult MYSQLStmtCommand::fetchBinary() {
  // A getter's refusal is no reason for what the next row does.
  text.pszOwnError = nullptr;
  MYSQL_STMT *const pStatement = pResultStmt;
  if (!pStatement || !pResultBinds)
    return text.pszStmtError && pStatement ? ZEL_ERR_CONNECTFAILED : ZEL_ERR_EOF;
  sqlTrace(kMsgStmtFetch, 0);
  const int iFetch = pmysql_stmt_fetch(pStatement);
  if (Unlikely(iFetch != 0)) {
    // A value longer than its buffer (a streamed one, or one longer than the result said):
    // its buffer grows and the value is fetched again whole.
    const SQLResult iRc = iFetch == MYSQL_DATA_TRUNCATED ? growTruncated() : ZEL_ERR_EOF;
    if (iRc != ZEL_OK) {
      text.MySQLRow = nullptr;
      text.pDataLength = nullptr;
      // A row not taken whole ends the reading; the rows after it are dropped when the
      // result is released, and a streamed result holds the connection until then.
      if (iFetch == MYSQL_DATA_TRUNCATED) return iRc;
      // A streamed result ends with the end of its rows or with a failure to read one.
      if (bStreamed) return endOfStream(iFetch);
      // The server closes a cursor after its last row.
      bCursorEnded = true;
      // Any other answer than the end of the rows is a failure (a row the library could not
      // read, for one), never a short result; it stays one.
      if (iFetch != MYSQL_NO_DATA) return rowsFailed();
      return ZEL_ERR_EOF;
    }
  }
  if (bStreamed) ++text.iStreamedRows;
  // The row points at the bound buffers; only a row with NULLs, or the one after it, differs.
  const unsigned n = text.uColumns;
  const my_bool *const pNulls = pRowNulls;
  const bool bNulls = AnyNull(pNulls, n);
  if (Unlikely(bNulls || bRowRebuild)) {
    char **const ppValues = ppRowValues;
    char *const *const ppBuffers = ppRowBuffers;
    for (unsigned i = 0; i < n; ++i) ppValues[i] = pNulls[i] ? nullptr : ppBuffers[i];
  }
  bRowRebuild = bNulls;
  text.MySQLRow = ppRowValues;
  text.pDataLength = pRowLengths;
  return ZEL_OK;
}

SQLResult MYSQLStmtCommand::endOfStream(int iFetch) {
  if (!text.pConn || text.pConn->pStreamingCommand != &text) return text.iStreamEnd;
  if (iFetch != MYSQL_NO_DATA) {
    // A killed query, a lost connection, a row beyond the packet limit: 12 and the message.
    keepStatementError(pResultStmt);
    text.iStreamEnd = ZEL_ERR_CONNECTFAILED;
  } else {
    // Further results (a procedure call's status) are read now, up to the next with rows, so
    // the connection is free as soon as the rows are read unless more rows wait. The rows
    // read are through: nothing more is fetched from this result.
    freeResultBuffers();
    readAheadBinary(pResultStmt);
  }
  if (text.pConn->pStreamingCommand == &text && !pMoreStmt) text.pConn->pStreamingCommand = nullptr;
  return text.iStreamEnd;
}

void MYSQLStmtCommand::drainResults(MYSQL_STMT *pStatement) {
  while (pmysql_stmt_more_results(pStatement)) {
    sqlTrace(kMsgStmtNextResult, 0);
    if (pmysql_stmt_next_result(pStatement) != 0) break;
    pmysql_stmt_free_result(pStatement);
  }
}

void MYSQLStmtCommand::freeResultBuffers() {
  if (pResultBinds) {
    for (unsigned i = 0; i < text.uColumns; ++i) free(pResultBinds[i].buffer);
  }
  free(pResultBinds);
  free(ppRowValues);
  free(ppRowBuffers);
  free(pRowLengths);
  free(pRowNulls);
  pResultBinds = nullptr;
  ppRowValues = nullptr;
  ppRowBuffers = nullptr;
  pRowLengths = nullptr;
  pRowNulls = nullptr;
}

void MYSQLStmtCommand::releaseBinaryResult(bool bKeepMore) {
  if (!pResultStmt && !pStmtMeta && !pResultBinds && !pOnceStmt && !pMoreStmt) return;
  if (text.pResultCursor) {
    text.pResultCursor->detach();
    text.pResultCursor = nullptr;
  }
  freeResultBuffers();
  text.freeColumns();
  if (pStmtMeta) {
    sqlTrace(kMsgFreeResult, 0);
    pmysql_free_result(pStmtMeta);
    pStmtMeta = nullptr;
  }
  text.MySQLFields = nullptr;
  text.MySQLRow = nullptr;
  text.pDataLength = nullptr;
  if (pResultStmt) {
    // After a stored result the text path's count is the library's "none", which its taking of
    // further results leaves; a streamed one counts the rows read.
    bNoCount = true;
    if (!bBinAhead) {
      // A cursor closed before its last row ends on the server with one round trip; nothing
      // more is fetched.
      if (bCursorRead && !bCursorEnded && pmysql_stmt_reset) {
        sqlTrace(kMsgStmtReset, 0);
        pmysql_stmt_reset(pResultStmt);
        // The reset forgets the parameters' bindings.
        if (pBoundStmt == pResultStmt) pBoundStmt = nullptr;
      }
      // A streamed result's unread rows are read and dropped here.
      sqlTrace(kMsgStmtFreeResult, 0);
      pmysql_stmt_free_result(pResultStmt);
      // A procedure call ends with a further result; the statement must be through with it
      // before it runs again. Kept, it is read up to the next result with rows.
      if (bKeepMore)
        readAheadBinary(pResultStmt);
      else
        drainResults(pResultStmt);
    }
    pResultStmt = nullptr;
  }
  if (!bKeepMore) dropBinaryMore();
  if (text.pConn && text.pConn->pStreamingCommand == &text && !pMoreStmt)
    text.pConn->pStreamingCommand = nullptr;
  bStreamed = false;
  bBinAhead = false;
  bCursorRead = false;
  // A one-shot statement, or one a new prepare replaced, lives only as long as its results.
  if (pOnceStmt != pMoreStmt) closeStatement(&pOnceStmt);
}

void MYSQLStmtCommand::dropBinaryMore() {
  if (pMoreStmt) {
    sqlTrace(kMsgStmtFreeResult, 0);
    pmysql_stmt_free_result(pMoreStmt);
    drainResults(pMoreStmt);
    pMoreStmt = nullptr;
  }
  // Only counts and a failure are left: nothing is read.
  text.more.clear();
}

void MYSQLStmtCommand::readAheadBinary(MYSQL_STMT *pStatement) {
  bBinAhead = true;
  MYSQL *pHandle = nullptr;
  const bool bHandle = text.getConnectionHandle(&pHandle) == ZEL_OK;
  while (pmysql_stmt_more_results(pStatement)) {
    sqlTrace(kMsgStmtNextResult, 0);
    const int iNext = pmysql_stmt_next_result(pStatement);
    if (iNext < 0) break;
    PendingResult item{PendingResult::kCount, 0, nullptr, 0, ZEL_OK, nullptr};
    if (iNext > 0) {
      item.eKind = PendingResult::kFailed;
      item.iError = iNext;
      const char *pszText = pmysql_stmt_error(pStatement);
      if (!pszText) pszText = "";
      item.pwzError = text.iUnicodeConnection ? PUTF8ToPWChar(pszText) : PCharToPWChar(pszText);
      if (text.more.add(item) != ZEL_OK) free(item.pwzError);
      break;
    }
    item.uFields = pmysql_stmt_field_count(pStatement);
    if (item.uFields == 0) {
      item.iCount = bHandle ? static_cast<int64_t>(pmysql_affected_rows(pHandle)) : 0;
      if (text.more.add(item) != ZEL_OK) break;
      continue;
    }
    // Its rows wait on the network until getNextCursor hands the result out.
    item.eKind = PendingResult::kOnWire;
    if (text.more.add(item) != ZEL_OK) {
      pmysql_stmt_free_result(pStatement);
      drainResults(pStatement);
      break;
    }
    pMoreStmt = pStatement;
    if (text.pConn) text.pConn->pStreamingCommand = &text;
    break;
  }
}

SQLResult MYSQLStmtCommand::getNextCursor(SQLCursor **ppCur) {
  // The results of a text the server would not prepare move on on the text path.
  if (!bBinaryResults) return text.getNextCursor(ppCur);
  if (ppCur) *ppCur = nullptr;
  text.pszOwnError = nullptr;
  free(text.pszStmtError);
  text.pszStmtError = nullptr;
  free(text.pwzResultError);
  text.pwzResultError = nullptr;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = text.senderHandle(&pHandle);
  if (iRc != ZEL_OK) return text.failed(iRc);
  if (pResultStmt) releaseBinaryResult(true);
  text.iStreamedRows = -1;
  // The count is the next result's own from here on.
  bNoCount = false;
  text.bOwnCount = true;
  text.iResultCount = -1;
  text.uColumns = 0;
  if (!text.more.any()) return ZEL_OK;
  PendingResult item = text.more.take();
  switch (item.eKind) {
    case PendingResult::kFailed:
      text.pwzResultError = item.pwzError;
      return item.iError;
    case PendingResult::kOnWire: {
      MYSQL_STMT *const pStatement = pMoreStmt;
      pMoreStmt = nullptr;
      if (text.pConn->pStreamingCommand == &text) text.pConn->pStreamingCommand = nullptr;
      if (!pStatement) return ZEL_OK;
      text.bOwnCount = false;
      bNoCount = false;
      iRc = openBinaryResult(pStatement == pStmt ? &pStmt : &pOnceStmt, ppCur);
      if (pResultStmt != pOnceStmt && pMoreStmt != pOnceStmt) closeStatement(&pOnceStmt);
      return reported(iRc);
    }
    default:
      text.iResultCount = item.iCount;
      return ZEL_OK;
  }
}

bool MYSQLStmtCommand::dropWaiting() {
  if (!pMoreStmt) return text.dropTextWaiting();
  dropBinaryMore();
  if (text.pConn && text.pConn->pStreamingCommand == &text) text.pConn->pStreamingCommand = nullptr;
  if (pResultStmt != pOnceStmt) closeStatement(&pOnceStmt);
  return true;
}

void MYSQLStmtCommand::abandonStream() {
  if (!bStreamed && pMoreStmt) {
    // Only further results held the connection; they go with it, unread.
    pMoreStmt = nullptr;
    text.more.clear();
    if (text.pConn && text.pConn->pStreamingCommand == &text)
      text.pConn->pStreamingCommand = nullptr;
    return;
  }
  if (!bStreamed) return text.abandonTextStream();
  // The reader in the middle of its rows fails from now on: they did not all come.
  if (text.pResultCursor && !bBinAhead) {
    text.pResultCursor->detach(true);
    text.pResultCursor = nullptr;
    text.pszOwnError = kMsgStreamCut;
  }
  freeResultBuffers();
  text.freeColumns();
  if (pStmtMeta) pmysql_free_result(pStmtMeta);
  pStmtMeta = nullptr;
  text.MySQLFields = nullptr;
  text.MySQLRow = nullptr;
  text.pDataLength = nullptr;
  // Closing the statements now would read their rows on; the library lets go of them when
  // the connection closes, and closing them afterwards only frees their memory.
  pResultStmt = nullptr;
  pMoreStmt = nullptr;
  text.more.clear();
  if (text.pConn && text.pConn->pStreamingCommand == &text) text.pConn->pStreamingCommand = nullptr;
  bStreamed = false;
}

SQLResult MYSQLStmtCommand::releaseAll() {
  releaseBinaryResult();
  if (text.MySQLResult || text.pCols) return text.releaseResult();
  return ZEL_OK;
}

SQLResult MYSQLStmtCommand::closeResult() {
  free(text._pszError);
  text._pszError = nullptr;
  // The results after this one stay for getNextCursor.
  releaseBinaryResult(bBinaryResults);
  const SQLResult iRc = text.MySQLResult || text.pCols || (!bBinaryResults && text.more.any())
                            ? text.releaseResult()
                            : ZEL_OK;
  text.clearParamMarks();
  text.uColumns = 0;
  text.uBoundParams = 0;
  return iRc;
}

SQLResult MYSQLStmtCommand::close() {
  const SQLResult iRc = closeResult();
  closeStatement(&pStmt);
  bTextOnly = 0;
  return iRc;
}

SQLResult MYSQLStmtCommand::getRowsAffected(int32_t *plRows) {
  if (!bNoCount || text.iStreamedRows >= 0 || text.bBatchCount)
    return text.getRowsAffected(plRows);
  if (!plRows) return ZEL_ERR_NOMEMORY;
  *plRows = 0;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = text.getConnectionHandle(&pHandle);
  if (iRc != ZEL_OK) return iRc;
  sqlTrace(kMsgAffectedRows, 0);
  *plRows = -1;
  return ZEL_OK;
}

// ---- Cursor -------------------------------------------------------------------------------

MYSQLStmtCursor::MYSQLStmtCursor(MYSQLStmtCommand *pCommand, int16_t iUnicode)
    : MYSQLRowCursor(&pCommand->text, iUnicode), pStmtCommand(pCommand) {}

uint32_t MYSQLStmtCursor::Release() {
  if (--iRefCount != 0) return static_cast<uint32_t>(iRefCount);
  // The statement stays prepared for the next execution; only the result goes.
  if (pCreator->pResultCursor == this) pStmtCommand->closeResult();
  delete this;
  return 0;
}

SQLResult MYSQLStmtCursor::next() {
  // Detached, the cursor reads the empty command, which has no row.
  if (pComm != pCreator) return pComm->fetch();
  return pStmtCommand->fetchBinary();
}

namespace {

// A native integer beyond the getter's type: its digits in the message, off the getters' path.
__attribute__((noinline, cold)) SQLResult IntegerOutsideGetter(MYSQLCommand *pCreator,
                                                               int64_t iValue, uint64_t uValue,
                                                               bool bBeyondInt64, int64_t iLow,
                                                               int64_t iHigh) {
  char szText[24];
  const size_t n = IntegerText(iValue, uValue, bBeyondInt64, szText);
  return ValueOutsideGetter(pCreator, szText, n, iLow, iHigh);
}

}  // namespace

template <typename T>
inline SQLResult MYSQLStmtCursor::readInteger(unsigned short uColumnNumber, uint64_t uAccepted,
                                              T *pData, BOOL *pbIsNull) {
  // As on the text path: the value, or 6 when the caller's type cannot hold it.
  return readValue(uColumnNumber, uAccepted, ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
                   [this, pData](const Column &col, const char *pValue, unsigned long) {
                     constexpr int64_t iLow = std::numeric_limits<T>::min();
                     constexpr int64_t iHigh = std::numeric_limits<T>::max();
                     int64_t iValue = 0;
                     uint64_t uValue = 0;
                     const bool bFits = IntegerAt(col, pValue, &iValue, &uValue);
                     if (Unlikely(!bFits || iValue < iLow || iValue > iHigh))
                       return IntegerOutsideGetter(pCreator, iValue, uValue, !bFits, iLow, iHigh);
                     *pData = static_cast<T>(iValue);
                     return SQLResult(ZEL_OK);
                   });
}

SQLResult MYSQLStmtCursor::getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) {
  // An unsigned BIGINT is described as a decimal and bound as the native integer it is; a
  // DECIMAL comes as the server's text.
  return readValue(uColumnNumber, TypeBit(ltBCD), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, false,
                   [pData](const Column &col, const char *pValue, unsigned long uLen) {
                     if (col.uPhyType != MYSQL_TYPE_LONGLONG) return ParseBcd(pValue, uLen, pData);
                     int64_t iValue = 0;
                     uint64_t uValue = 0;
                     const bool bFits = IntegerAt(col, pValue, &iValue, &uValue);
                     char szText[24];
                     const size_t n = IntegerText(iValue, uValue, !bFits, szText);
                     return ParseBcd(szText, n, pData);
                   });
}

SQLResult MYSQLStmtCursor::getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) {
  return readInteger(uColumnNumber, TypeBit(ltINT16) | TypeBit(ltBOOL) | TypeBit(ltINT8), pData,
                     pbIsNull);
}

SQLResult MYSQLStmtCursor::getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readInteger(uColumnNumber, TypeBit(ltINT32), pData, pbIsNull);
}

SQLResult MYSQLStmtCursor::getInt64(unsigned short uColumnNumber, int64_t *pData,
                                    BOOL *pbIsNull) {
  return readInteger(uColumnNumber, TypeBit(ltINT64), pData, pbIsNull);
}

SQLResult MYSQLStmtCursor::getInt8(unsigned short uColumnNumber, signed char *pData,
                                   BOOL *pbIsNull) {
  return readInteger(uColumnNumber, TypeBit(ltINT8), pData, pbIsNull);
}

SQLResult MYSQLStmtCursor::getDouble(unsigned short uColumnNumber, double *pData,
                                     BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltDOUBLE), ZEL_ERR_INVALIDXLATION, pData, pbIsNull,
                   false,
                   [pData](const Column &col, const char *pValue,
                           unsigned long uLen) __attribute__((always_inline)) {
                     // A fixed-scale double comes as the server's text.
                     if (!IsNativeDouble(col.uPhyType, static_cast<uint16_t>(col.iScale)))
                       *pData = ParseDouble(pValue, uLen);
                     else
                       memcpy(pData, pValue, sizeof *pData);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLStmtCursor::getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                                        BOOL *pbIsNull) {
  if (pData && pbIsNull) pData->fraction = 0;
  return readValue(uColumnNumber, TypeBit(ltTIMESTAMP), ZEL_ERR_INVALIDXLATION, pData, pbIsNull,
                   false, [this, pData](const Column &, const char *pValue, unsigned long) {
                     MYSQL_TIME tm;
                     memcpy(&tm, pValue, sizeof tm);
                     // Milliseconds, as the text path reads them from the server's text.
                     if (pCreator->bTimestampFraction)
                       pData->fraction = static_cast<uint32_t>(tm.second_part / 1000);
                     // The server's text always has the layout yyyy-mm-dd hh:mm:ss here, which
                     // the text path reads field by field, without the fraction.
                     pData->year = static_cast<int16_t>(tm.year);
                     pData->month = static_cast<uint16_t>(tm.month);
                     pData->day = static_cast<uint16_t>(tm.day);
                     pData->hour = static_cast<uint16_t>(tm.hour);
                     pData->minute = static_cast<uint16_t>(tm.minute);
                     pData->second = static_cast<uint16_t>(tm.second);
                     return ZEL_OK;
                   });
}

SQLResult MYSQLStmtCursor::getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readValue(
      uColumnNumber, TypeBit(ltTIME), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, true,
      [this, pData](const Column &col, const char *pValue, unsigned long) {
        MYSQL_TIME tm;
        memcpy(&tm, pValue, sizeof tm);
        // A time of day without a fraction reads the same whatever the reading of signs,
        // fractions and hours beyond the day; everything else goes through the server's text
        // and the text path's reading of it, so that those are judged in one place.
        if (col.iScale == 0 && !tm.neg && tm.day == 0 && tm.hour < 24)
          return LsTimeEncode(static_cast<uint16_t>(tm.hour), static_cast<uint16_t>(tm.minute),
                              static_cast<uint16_t>(tm.second * 1000), pData);
        char szText[40];
        const size_t uTextLen = TimeText(tm, static_cast<uint16_t>(col.iScale), szText);
        const SQLResult iRc = StringToTimeN(szText, uTextLen, pData);
        if (Unlikely(iRc == ZEL_ERR_INVALIDTIME)) return TimeOutsideDay(pCreator, szText, uTextLen);
        return iRc;
      });
}

SQLResult MYSQLStmtCursor::getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readValue(uColumnNumber, TypeBit(ltDATE), ZEL_ERR_INVALIDXLATION, pData, pbIsNull, true,
                   [pData](const Column &, const char *pValue, unsigned long) {
                     MYSQL_TIME tm;
                     memcpy(&tm, pValue, sizeof tm);
                     *pData = LsDateEncode(static_cast<uint16_t>(tm.month),
                                           static_cast<uint16_t>(tm.day),
                                           static_cast<int16_t>(tm.year));
                     return ZEL_OK;
                   });
}
