// The MySQL command's parameters (its members declared in mycomm.h): binding values as SQL
// literal text, the statement text with its markers replaced, stored-procedure calls over user
// variables and the read-back of their output values.
#include "myparam.h"

#include <stdarg.h>
#include <stdio.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "lsdate.h"
#include "mycomm.h"
#include "mylib.h"
#include "mymarkers.h"
#include "myvalue.h"
#include "mybatch.h"
#include "wideutils.h"

namespace {

const char kMsgNotEscaped[] = "A parameter value could not be escaped for the connection";
const char kMsgAnsiQuotes[] =
    "A backslash inside double quotes makes the markers of the statement depend on the server's "
    "ANSI_QUOTES mode";
const char kUtf8Introducer[] = "_utf8mb4";
const char kVariable[] = "@arg";
// ", @arg65535": separator, name and the largest parameter number.
constexpr size_t kVariableRoom = 2 + sizeof kVariable - 1 + 5;

bool IsOutput(STMTParamType eType) {
  return eType == paramOUT || eType == paramINOUT || eType == paramRET;
}

template <typename T>
void Write(void *pData, T value) {
  memcpy(pData, &value, sizeof value);
}

// The server's reading of statement text on this connection, as it stands now: the mode can be
// changed by any statement, so it is taken at each execution.
MarkerRules RulesOf(MYSQL *pHandle) {
  MarkerRules rules;
  rules.bNoBackslashEscapes =
      (HandleServerStatus(pHandle) & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
  rules.uServerVersion =
      pmysql_get_server_version ? static_cast<uint32_t>(pmysql_get_server_version(pHandle)) : 0;
  // MySQL numbers stay below 10.0.0; only MariaDB runs "/*M! */".
  rules.bMariaDB = rules.uServerVersion >= 100000;
  if (const MARIADB_CHARSET_INFO *pCharset = HandleCharset(pHandle)) {
    // The same test of multi-byte characters that the library's escaping makes.
    if (pCharset->char_maxlen > 1)
      rules.pfMbValid = pCharset->mb_valid;
    else
      rules.pszHighBlanks = HighBlanksOf(pCharset->csname);
  }
  return rules;
}

}  // namespace

MarkerRules StatementRules(MYSQL *pHandle) { return RulesOf(pHandle); }

namespace {

// Room for the literal of one value: NULL, or the introducer, two quotes and every byte escaped.
size_t LiteralRoom(const Parameter &param) {
  if (param.iInd == -1) return 4;
  return sizeof kUtf8Introducer - 1 + 2 + 2 * size_t(param.ulLength);
}

// Appends the literal of a value; null when the library could not escape it.
char *PutLiteral(MYSQL *pHandle, bool bUtf8mb4, char *p, const Parameter &param) {
  if (param.iInd == -1) {
    memcpy(p, "NULL", 4);
    return p + 4;
  }
  if (param.uLiteral == litUTF8 && !bUtf8mb4) {
    memcpy(p, kUtf8Introducer, sizeof kUtf8Introducer - 1);
    p += sizeof kUtf8Introducer - 1;
  }
  *p++ = '\'';
  // A value whose buffer could not be made has none, whatever length was left.
  const char *pszValue = param.pData ? reinterpret_cast<const char *>(param.pData) : "";
  const unsigned long ulLen = param.pData ? param.ulLength : 0;
  const unsigned long ulWritten = pmysql_real_escape_string(pHandle, p, pszValue, ulLen);
  if (ulWritten == static_cast<unsigned long>(-1)) return nullptr;
  p += ulWritten;
  *p++ = '\'';
  return p;
}

char *PutVariable(char *p, unsigned uIndex) {
  memcpy(p, kVariable, sizeof kVariable - 1);
  return p + sizeof kVariable - 1 + FormatInt(uIndex, p + sizeof kVariable - 1);
}

}  // namespace


// ---- The records --------------------------------------------------------------------------

SQLResult MYSQLCommand::describeParameters() {
  freeParamList();
  uBoundParams = 0;
  if (uParams == 0) return ZEL_OK;
  pParamList = new (std::nothrow) Parameter[uParams];
  return pParamList ? ZEL_OK : ZEL_ERR_NOMEMORY;
}

void MYSQLCommand::clearParamMarks() {
  if (!pParamList) return;
  for (unsigned i = 0; i < uParams; ++i) pParamList[i].bUsed = 0;
}

void MYSQLCommand::freeParamList() {
  delete[] pParamList;
  pParamList = nullptr;
}

SQLResult MYSQLCommand::setParameter(unsigned short uParamNumber, unsigned short uChildPos,
                                     STMTParamType ePType, unsigned short uLogType,
                                     unsigned short uSubType, int32_t lPrecision, int32_t lScale,
                                     uint32_t ulLength, void *pBuffer, BOOL bIsNull) {
  // Outside a batch the child position means nothing, as it always did.
  if (pBatch && pBatch->count() > 1 && uChildPos != 0)
    return pBatch->setIn(*this, uChildPos, uParamNumber, ePType, uLogType, uSubType, lPrecision,
                         lScale, ulLength, pBuffer, bIsNull);
  if (uParamNumber == 0 || uParamNumber > uParams || !pParamList) return ZEL_ERR_OUTOFRANGE;
  Parameter &param = pParamList[uParamNumber - 1];
  const bool bNull = bIsNull == 1;
  const LogicalType *pKind = LogicalTypeOf(uLogType);
  const bool bConvert = pKind && (!bNull || (pKind->bFormatsNullOut && ePType != paramIN));

  // Refusals that leave the record as it was: a type without a row is never counted as set,
  // or the next execution would send an empty text for it.
  if (!pKind) return ZEL_ERR_INVALIDTYPE;
  if ((bConvert || uLogType == ltBOOL) && !pBuffer) return ZEL_ERR_INVALIDPARAM;
  SQLLTIMESTAMP tsWhole;
  if (bConvert && uLogType == ltTIMESTAMP && ulLength >= sizeof tsWhole) {
    memcpy(&tsWhole, pBuffer, sizeof tsWhole);
    if (!bTimestampFraction) {
      // TimestampFraction=0: whole seconds are sent, whatever the caller's fraction.
      tsWhole.fraction = 0;
      pBuffer = &tsWhole;
    } else if (tsWhole.fraction > 999) {
      return refuseParameter(uParamNumber, ZEL_ERR_INVALIDTIME,
                             "a fraction of %u milliseconds is a second or more",
                             static_cast<unsigned>(tsWhole.fraction));
    }
  }
  if (bConvert && pKind->check) {
    SQLResult iRc = pKind->check(pBuffer, ulLength);
    if (iRc == ZEL_ERR_INVALIDTIME)
      return refuseParameter(uParamNumber, iRc, "%s",
                             "no date or time the server can store (years 0 to 9999, a day "
                             "of the month, a time of day)");
    if (iRc != ZEL_OK) return iRc;
  }
  if (uLogType == ltBOOL && ulLength >= 1) {
    // True may arrive as -1; it is sent, and left in the caller's byte, as 1.
    signed char *pByte = static_cast<signed char *>(pBuffer);
    if (*pByte < 0) *pByte = static_cast<signed char>(-*pByte);
  }

  param.iInd = bNull ? -1 : 0;
  param.eParamType = ePType;
  param.lPrecision = lPrecision;
  param.lScale = lScale;
  if (!param.bUsed) {
    param.bUsed = 1;
    ++uBoundParams;
  }
  param.uLogType = uLogType;
  if (pKind->uPhyType != 0)
    param.uPhyType = pKind->uPhyType;
  else
    param.uPhyType = lPrecision == 9   ? MYSQL_TYPE_LONG
                     : lPrecision == 5 ? MYSQL_TYPE_SHORT
                                       : MYSQL_TYPE_DOUBLE;
  if (pKind->iSubType == -1)
    param.uSubType = uSubType;
  else if (pKind->iSubType >= 0)
    param.uSubType = static_cast<uint16_t>(pKind->iSubType);
  // Wide text always travels as UTF-8; the introducer says so where the connection reads its
  // texts in another character set.
  param.uLiteral = uLogType == ltWIDESTRING ? litUTF8 : litPLAIN;

  param.uNativeLength = 0;
  if (!bConvert) return ZEL_OK;
  if (bKeepsNative) {
    // A length the converter refuses is not kept: it refuses it now.
    const uint32_t ulNative = pKind->uNativeSize;
    if (ulNative && (pKind->bNativeExact ? ulLength == ulNative : ulLength >= ulNative)) {
      memcpy(param.aNative, pBuffer, ulNative);
      param.uNativeLength = static_cast<uint8_t>(ulNative);
      return ZEL_OK;
    }
  }
  const SQLResult iRc = pKind->put(&param, pBuffer, ulLength, iUnicodeConnection != 0);
  if (iRc == ZEL_ERR_NOMEMORY) {
    // The old buffer may be gone with the failed one: no value is left to send.
    param.ulLength = 0;
    param.bUsed = 0;
    --uBoundParams;
  }
  return iRc;
}

SQLResult MYSQLCommand::refuseParameter(unsigned short uParamNumber, SQLResult iRc,
                                        const char *pszWhy, ...) {
  int n = snprintf(szValueError, sizeof szValueError, "Parameter %u: ", unsigned(uParamNumber));
  if (n < 0 || size_t(n) >= sizeof szValueError) n = 0;
  va_list args;
  va_start(args, pszWhy);
  vsnprintf(szValueError + n, sizeof szValueError - size_t(n), pszWhy, args);
  va_end(args);
  pszOwnError = szValueError;
  return iRc;
}

SQLResult MYSQLCommand::writeParamText(Parameter &param) {
  if (!param.uNativeLength) return ZEL_OK;
  const uint32_t ulLength = param.uNativeLength;
  param.uNativeLength = 0;
  // The value passed its type's check and its length the converter's when it was set.
  return LogicalTypeOf(param.uLogType)->put(&param, param.aNative, ulLength, iUnicodeConnection != 0);
}

SQLResult MYSQLCommand::writeParamTexts() {
  if (!bKeepsNative || !pParamList) return ZEL_OK;
  for (unsigned i = 0; i < uParams; ++i) {
    const SQLResult iRc = writeParamText(pParamList[i]);
    if (iRc != ZEL_OK) return iRc;
  }
  return ZEL_OK;
}

// ---- Statement text -----------------------------------------------------------------------

SQLResult MYSQLCommand::getParamsLength(uint32_t *pulLength) {
  if (!pulLength) return ZEL_ERR_NOMEMORY;
  const SQLResult iRc = writeParamTexts();
  if (iRc != ZEL_OK) return iRc;
  uint32_t ulTotal = 1;
  for (unsigned i = 0; pParamList && i < uParams; ++i)
    ulTotal += pParamList[i].iInd == -1 ? 5 : 2 * pParamList[i].ulLength;
  *pulLength = ulTotal;
  return ZEL_OK;
}

SQLResult MYSQLCommand::getParamQuery(char **ppParamSQL, uint32_t *plLen) {
  *ppParamSQL = nullptr;
  *plLen = 0;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = getConnectionHandle(&pHandle);
  if (iRc != ZEL_OK) return iRc;
  if (!pszSQL || (uParams && !pParamList)) return ZEL_ERR_INVALIDPARAM;
  iRc = writeParamTexts();
  if (iRc != ZEL_OK) return iRc;

  const size_t uSqlLen = strlen(pszSQL);
  size_t uSize = uSqlLen + 1;
  for (unsigned i = 0; i < uParams; ++i) uSize += LiteralRoom(pParamList[i]);
  if (uSize > UINT32_MAX) return ZEL_ERR_INVALIDLEN;
  char *pszText = static_cast<char *>(malloc(uSize));
  if (!pszText) return ZEL_ERR_NOMEMORY;

  const MarkerRules rules = RulesOf(pHandle);
  MarkerScanner scanner(pszSQL, uSqlLen, rules);
  const bool bUtf8mb4 = IsUtf8mb4(pHandle);
  char *p = pszText;
  size_t uFrom = 0;
  for (unsigned i = 0; i < uParams; ++i) {
    const size_t uMarker = scanner.next();
    if (uMarker == uSqlLen) break;
    memcpy(p, pszSQL + uFrom, uMarker - uFrom);
    p += uMarker - uFrom;
    if (pParamList[i].iInd != -1) sqlTrace(kMsgEscape, 0);
    p = PutLiteral(pHandle, bUtf8mb4, p, pParamList[i]);
    if (!p) {
      free(pszText);
      pszOwnError = kMsgNotEscaped;
      return ZEL_ERR_INVALIDXLATION;
    }
    uFrom = uMarker + 1;
  }
  // ANSI_QUOTES makes "..." a name without escapes, and no status shows that mode: where the
  // two readings place the markers differently, a value could land outside its quotes.
  while (scanner.next() != uSqlLen) {
  }
  if (scanner.backslashInDoubleQuotes() && !MarkersIgnoreAnsiQuotes(pszSQL, uSqlLen, rules)) {
    free(pszText);
    pszOwnError = kMsgAnsiQuotes;
    return ZEL_ERR_INVALIDPARAM;
  }
  memcpy(p, pszSQL + uFrom, uSqlLen - uFrom);
  p += uSqlLen - uFrom;
  *p = 0;
  *ppParamSQL = pszText;
  *plLen = static_cast<uint32_t>(p - pszText);
  return ZEL_OK;
}

// ---- Stored procedures --------------------------------------------------------------------

SQLResult MYSQLCommand::getProcQuery(char **ppParamSQL, uint32_t *plLen) {
  *ppParamSQL = nullptr;
  *plLen = 0;
  if (!pszSQL) return ZEL_ERR_INVALIDPARAM;
  const size_t uNameLen = strlen(pszSQL);
  char *pszText = static_cast<char *>(malloc(uNameLen + sizeof "CALL ()"));
  if (!pszText) return ZEL_ERR_NOMEMORY;
  memcpy(pszText, "CALL ", 5);
  memcpy(pszText + 5, pszSQL, uNameLen);
  memcpy(pszText + 5 + uNameLen, "()", 3);
  *ppParamSQL = pszText;
  *plLen = static_cast<uint32_t>(uNameLen + 7);
  return ZEL_OK;
}

SQLResult MYSQLCommand::getParamProc(char **ppParamSQL1, char **ppParamSQL2, char **ppParamSQL3) {
  *ppParamSQL1 = *ppParamSQL2 = *ppParamSQL3 = nullptr;
  MYSQL *pHandle = nullptr;
  SQLResult iRc = getConnectionHandle(&pHandle);
  if (iRc != ZEL_OK) return iRc;
  if (!pszSQL || !pParamList) return ZEL_ERR_INVALIDPARAM;
  iRc = writeParamTexts();
  if (iRc != ZEL_OK) return iRc;

  const size_t uNameLen = strlen(pszSQL);
  const bool bUtf8mb4 = IsUtf8mb4(pHandle);
  size_t uAssignSize = sizeof "set ";
  size_t uOutputs = 0;
  for (unsigned i = 0; i < uParams; ++i) {
    uAssignSize += kVariableRoom + 1 + LiteralRoom(pParamList[i]);
    if (IsOutput(pParamList[i].eParamType)) ++uOutputs;
  }
  const size_t uCallSize = sizeof "call ()" + uNameLen + uParams * kVariableRoom;
  char *pszAssign = static_cast<char *>(malloc(uAssignSize));
  char *pszCall = static_cast<char *>(malloc(uCallSize));
  char *pszSelect =
      uOutputs ? static_cast<char *>(malloc(sizeof "select " + uOutputs * kVariableRoom)) : nullptr;
  if (!pszAssign || !pszCall || (uOutputs && !pszSelect)) {
    free(pszAssign);
    free(pszCall);
    free(pszSelect);
    return ZEL_ERR_NOMEMORY;
  }

  char *pA = pszAssign, *pC = pszCall, *pS = pszSelect;
  memcpy(pA, "set ", 4);
  pA += 4;
  memcpy(pC, "call ", 5);
  memcpy(pC + 5, pszSQL, uNameLen);
  pC += 5 + uNameLen;
  *pC++ = '(';
  if (pS) {
    memcpy(pS, "select ", 7);
    pS += 7;
  }
  bool bFirstOutput = true;
  for (unsigned i = 0; i < uParams; ++i) {
    const Parameter &param = pParamList[i];
    if (i) {
      memcpy(pA, ", ", 2);
      pA += 2;
      memcpy(pC, ", ", 2);
      pC += 2;
    }
    pA = PutVariable(pA, i);
    *pA++ = '=';
    pA = PutLiteral(pHandle, bUtf8mb4, pA, param);
    if (!pA) {
      free(pszAssign);
      free(pszCall);
      free(pszSelect);
      pszOwnError = kMsgNotEscaped;
      return ZEL_ERR_INVALIDXLATION;
    }
    pC = PutVariable(pC, i);
    if (IsOutput(param.eParamType)) {
      if (!bFirstOutput) {
        memcpy(pS, ", ", 2);
        pS += 2;
      }
      bFirstOutput = false;
      pS = PutVariable(pS, i);
    }
  }
  *pA = 0;
  *pC++ = ')';
  *pC = 0;
  if (pS) *pS = 0;
  *ppParamSQL1 = pszAssign;
  *ppParamSQL2 = pszCall;
  *ppParamSQL3 = pszSelect;
  return ZEL_OK;
}

// Every statement of a procedure call is announced by the procedure's name.
SQLResult MYSQLCommand::keepCallResults(MYSQL *pHandle) {
  more.clear();
  // Untraced, as the results of such a call always were.
  PendingResult first{PendingResult::kCount, pmysql_field_count(pHandle), nullptr, 0, ZEL_OK,
                      nullptr};
  if (first.uFields > 0xFFFF) return ZEL_ERR_NOTSUPPORTED;
  if (first.uFields != 0) {
    first.pResult = pmysql_store_result(pHandle);
    if (!first.pResult) return ZEL_ERR_CONNECTFAILED;
    first.eKind = PendingResult::kRows;
  }
  first.iCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
  SQLResult iRc = more.add(first);
  if (iRc != ZEL_OK) {
    if (first.pResult) pmysql_free_result(first.pResult);
    return iRc;
  }
  iRc = more.readAhead(pHandle, true, iUnicodeConnection != 0);
  if (const PendingResult *pFailed = more.failure()) {
    iRc = pFailed->iError;
    pwzResultError = pFailed->pwzError;
    // Now the command's; the other results go.
    const_cast<PendingResult *>(pFailed)->pwzError = nullptr;
    more.clear();
  }
  return iRc;
}

SQLResult MYSQLCommand::execProcedure(MYSQL *pHandle, BOOL *pbReadBack) {
  *pbReadBack = 0;
  char *pszAssign = nullptr, *pszCall = nullptr, *pszSelect = nullptr;
  SQLResult iRc = getParamProc(&pszAssign, &pszCall, &pszSelect);
  if (iRc != ZEL_OK) return iRc;

  auto send = [this, pHandle](const char *pszText) {
    sqlTrace(pszSQL, 0);
    sqlTrace(kMsgRealQuery, 0);
    return static_cast<SQLResult>(pmysql_real_query(pHandle, pszText, strlen(pszText)));
  };
  // The call's own results are not wanted: dropped as this command reads results, so a
  // streaming connection never holds one whole.
  const ResultRows &rows = *pRows;
  auto drain = [pHandle, &rows]() {
    int iNext;
    while ((iNext = pmysql_next_result(pHandle)) == 0) rows.discard(pHandle);
    return iNext;  // -1: no further result; above 0: a statement of the call failed
  };

  iRc = send(pszAssign);
  if (iRc == ZEL_OK) iRc = send(pszCall);
  if (iRc == ZEL_OK && pszSelect) {
    *pbReadBack = 1;
    if (!pmysql_store_result || !pmysql_next_result || !rows.available()) iRc = ZEL_ERR_NOTLOADED;
  }
  if (iRc == ZEL_OK && pszSelect) {
    // The call's results are kept for the host, stored, as the read-back can only follow
    // them. An error that ended the call after a result set comes with a later result and
    // fails the call.
    iRc = keepCallResults(pHandle);
  }
  if (iRc == ZEL_OK && pszSelect) iRc = send(pszSelect);
  if (iRc == ZEL_OK && pszSelect) {
    MYSQL_RES *pRes = pmysql_store_result(pHandle);
    MYSQL_ROW row = pRes ? pmysql_fetch_row(pRes) : nullptr;
    unsigned long *pLengths = row ? pmysql_fetch_lengths(pRes) : nullptr;
    if (!row || !pLengths) iRc = ZEL_ERR_CONNECTFAILED;  // the library lost the result
    unsigned j = 0;
    for (unsigned i = 0; iRc == ZEL_OK && i < uParams; ++i) {
      Parameter &param = pParamList[i];
      if (!IsOutput(param.eParamType)) continue;
      if (!row[j]) {
        if (param.pData) param.ulLength = 0;
        param.iInd = -1;
      } else if (pLengths[j] >= UINT32_MAX) {
        iRc = ZEL_ERR_INVALIDLEN;
      } else if (!param.allocateData(static_cast<uint32_t>(pLengths[j] + 1))) {
        param.ulLength = 0;
        iRc = ZEL_ERR_NOMEMORY;
      } else {
        memcpy(param.pData, row[j], pLengths[j]);
        param.pData[pLengths[j]] = 0;
        param.ulLength = static_cast<uint32_t>(pLengths[j]);
        param.iInd = 0;
        // The server answered in the connection's character set, whatever went out.
        param.uLiteral = litPLAIN;
      }
      ++j;
    }
    if (pRes) pmysql_free_result(pRes);
    drain();
  }
  free(pszAssign);
  free(pszCall);
  free(pszSelect);
  return iRc;
}

// ---- Output values ------------------------------------------------------------------------

SQLResult MYSQLCommand::getParameter(unsigned short uParameterNumber, unsigned short uChildPos,
                                     void *pData, uint32_t ulLength, int32_t *piInd) {
  (void)uChildPos;
  if (uParameterNumber == 0 || uParameterNumber > uParams || !pParamList) return ZEL_ERR_OUTOFRANGE;
  if (!piInd) return ZEL_ERR_INVALIDPARAM;
  Parameter &param = pParamList[uParameterNumber - 1];
  const SQLResult iRc = writeParamText(param);
  if (iRc != ZEL_OK) return iRc;
  *piInd = param.iInd;
  if (!param.pData || param.iInd != 0) return ZEL_OK;
  if (!pData) return ZEL_ERR_INVALIDPARAM;

  char *pszText = reinterpret_cast<char *>(param.pData);
  const size_t uLen = param.ulLength;
  // Fixed-size values are written whole or not at all.
  auto fits = [ulLength](size_t uSize) { return ulLength >= uSize; };
  switch (param.uPhyType) {
    case MYSQL_TYPE_TINY:
      if (!fits(1)) return ZEL_ERR_INVALIDLEN;
      Write(pData, static_cast<int8_t>(TextToInteger(pszText, uLen)));
      return ZEL_OK;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
      if (param.uLogType == ltBCD && ulLength == sizeof(FMTBcd))
        return StringToBcdN(pszText, uLen, static_cast<FMTBcd *>(pData));
      if (param.uPhyType == MYSQL_TYPE_SHORT) {
        if (!fits(2)) return ZEL_ERR_INVALIDLEN;
        Write(pData, static_cast<int16_t>(TextToInteger(pszText, uLen)));
      } else {
        if (!fits(4)) return ZEL_ERR_INVALIDLEN;
        Write(pData, static_cast<int32_t>(TextToInteger(pszText, uLen)));
      }
      return ZEL_OK;
    case MYSQL_TYPE_FLOAT:
      if (!fits(4)) return ZEL_ERR_INVALIDLEN;
      Write(pData, static_cast<float>(TextToDouble(pszText, uLen)));
      return ZEL_OK;
    case MYSQL_TYPE_DOUBLE:
      if (ulLength == sizeof(FMTBcd))
        return StringToBcdN(pszText, uLen, static_cast<FMTBcd *>(pData));
      if (!fits(8)) return ZEL_ERR_INVALIDLEN;
      Write(pData, TextToDouble(pszText, uLen));
      return ZEL_OK;
    case MYSQL_TYPE_TIMESTAMP: {
      if (!fits(sizeof(SQLLTIMESTAMP))) return ZEL_ERR_INVALIDLEN;
      SQLLTIMESTAMP ts{};
      SQLResult iRc = StringToTimeStampN(pszText, uLen, &ts, static_cast<short>(uLen));
      if (iRc == ZEL_OK) Write(pData, ts);
      return iRc;
    }
    case MYSQL_TYPE_LONGLONG:
      if (!fits(8)) return ZEL_ERR_INVALIDLEN;
      Write(pData, TextToInteger(pszText, uLen));
      return ZEL_OK;
    case MYSQL_TYPE_DATE: {
      if (!fits(4)) return ZEL_ERR_INVALIDLEN;
      int32_t iDate = 0;
      SQLResult iRc = StringToDate(pszText, &iDate);
      if (iRc == ZEL_OK) Write(pData, iDate);
      return iRc;
    }
    case MYSQL_TYPE_TIME: {
      if (!fits(4)) return ZEL_ERR_INVALIDLEN;
      int32_t iTime = 0;
      SQLResult iRc = StringToTimeN(pszText, uLen, &iTime);
      if (iRc == ZEL_OK) Write(pData, iTime);
      return iRc;
    }
    case MYSQL_TYPE_BLOB: {
      unsigned char *pOut = static_cast<unsigned char *>(pData);
      if (param.uSubType == 99) {
        // A 2-byte count of the bytes that follow, then as many as fit.
        if (!fits(2)) return ZEL_ERR_INVALIDLEN;
        const size_t uCopy = std::min<size_t>({uLen, ulLength - 2u, 0xFFFF});
        Write(pOut, static_cast<uint16_t>(uCopy));
        memcpy(pOut + 2, param.pData, uCopy);
        return ZEL_OK;
      }
      const size_t uCopy = std::min<size_t>(uLen, ulLength);
      memcpy(pOut, param.pData, uCopy);
      memset(pOut + uCopy, 0, ulLength - uCopy);
      return ZEL_OK;
    }
    case MYSQL_TYPE_STRING: {
      if (!iUnicodeConnection) {
        if (!fits(1)) return ZEL_ERR_INVALIDLEN;
        const size_t uCopy = std::min<size_t>(uLen, ulLength - 1u);
        memcpy(pData, pszText, uCopy);
        static_cast<char *>(pData)[uCopy] = 0;
        return ZEL_OK;
      }
      const size_t uRoom = ulLength / sizeof(unsigned short);  // units, terminator included
      if (uRoom == 0) return ZEL_ERR_INVALIDLEN;
      unsigned short *pwzText = PUTF8ToPWChar(pszText);
      if (!pwzText) return ZEL_ERR_NOMEMORY;
      size_t uUnits = std::min<size_t>(WCHARLen(pwzText), uRoom - 1);
      // A cut never leaves half of a surrogate pair behind.
      if (uUnits > 0 && pwzText[uUnits] && (pwzText[uUnits - 1] & 0xFC00) == 0xD800) --uUnits;
      pwzText[uUnits] = 0;
      memcpy(pData, pwzText, (uUnits + 1) * sizeof(unsigned short));
      free(pwzText);
      return ZEL_OK;
    }
    default:
      return ZEL_OK;
  }
}
