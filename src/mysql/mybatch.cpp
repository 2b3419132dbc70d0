// Batches: the parameter sets, the run that finds the failing set, and the text path's
// multi-row statements.
#include "mybatch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>

#include "mybatchtext.h"
#include "mylib.h"
#include "myvalue.h"
#include "wideutils.h"

const char kMsgBatchFailed[] = "A parameter set of the batch failed";

namespace {

const char kMsgIncompleteSet[] = "Parameter set %u: not every parameter has a value";

// A chunk's text stays below this much whatever the server takes: client memory stays bounded.
constexpr size_t kChunkTextMax = 16u << 20;

void FreeList(Parameter *pList) { delete[] pList; }

// A copy of one record, its value buffer included; 2 when the buffer cannot be made.
SQLResult CopyParameter(Parameter &to, const Parameter &from) {
  to.uParamNumber = from.uParamNumber;
  to.eParamType = from.eParamType;
  to.uPhyType = from.uPhyType;
  to.uSubType = from.uSubType;
  to.lPrecision = from.lPrecision;
  to.lScale = from.lScale;
  to.ulLength = from.ulLength;
  to.iInd = from.iInd;
  to.bUsed = from.bUsed;
  to.uLogType = from.uLogType;
  to.uLiteral = from.uLiteral;
  to.uNativeLength = from.uNativeLength;
  memcpy(to.aNative, from.aNative, sizeof to.aNative);
  if (from.pData && from.dataLength) {
    if (!to.allocateData(from.dataLength)) return ZEL_ERR_NOMEMORY;
    memcpy(to.pData, from.pData, from.dataLength);
  }
  return ZEL_OK;
}

// Wide text of a narrow ASCII prefix followed by pwzRest; malloc'ed, null without memory.
unsigned short *Prefixed(const char *pszPrefix, const unsigned short *pwzRest) {
  const size_t uPrefix = strlen(pszPrefix);
  const size_t uRest = pwzRest ? size_t(WCHARLen(pwzRest)) : 0;
  unsigned short *pwz =
      static_cast<unsigned short *>(malloc((uPrefix + uRest + 1) * sizeof(unsigned short)));
  if (!pwz) return nullptr;
  for (size_t i = 0; i < uPrefix; ++i) pwz[i] = static_cast<unsigned char>(pszPrefix[i]);
  if (uRest) memcpy(pwz + uPrefix, pwzRest, uRest * sizeof(unsigned short));
  pwz[uPrefix + uRest] = 0;
  return pwz;
}

// The command's message for its last failure, as a host would read it; malloc'ed.
unsigned short *CommandMessage(MYSQLCommand &cmd) {
  unsigned short uLen = 0;
  if (cmd.getErrorMessageLen(&uLen) != ZEL_OK) return nullptr;
  unsigned short *pwz = static_cast<unsigned short *>(malloc((size_t(uLen) + 1) * sizeof *pwz));
  if (!pwz) return nullptr;
  pwz[0] = 0;
  cmd.getErrorMessage(pwz);
  pwz[uLen] = 0;
  return pwz;
}

// Runs a statement of the batch's own (a transaction step, a question); traced like any other.
SQLResult Send(MYSQLCommand &cmd, MYSQL *pHandle, const char *pszSQL) {
  cmd.sqlTrace(pszSQL, 0);
  cmd.sqlTrace(kMsgRealQuery, 0);
  return pmysql_real_query(pHandle, pszSQL, strlen(pszSQL)) == 0 ? ZEL_OK : 1;
}

// The integers of the one row a question answers; false without them.
bool AskNumbers(MYSQLCommand &cmd, MYSQL *pHandle, const char *pszSQL, int64_t *piValues,
                unsigned uCount) {
  if (!pmysql_store_result || Send(cmd, pHandle, pszSQL) != ZEL_OK) return false;
  cmd.sqlTrace(kMsgStoreResult, 0);
  MYSQL_RES *pResult = pmysql_store_result(pHandle);
  if (!pResult) return false;
  bool bOk = pmysql_field_count(pHandle) >= uCount;
  const MYSQL_ROW row = bOk ? pmysql_fetch_row(pResult) : nullptr;
  bOk = row != nullptr;
  for (unsigned i = 0; bOk && i < uCount; ++i)
    piValues[i] = row[i] ? TextToInteger(row[i], strlen(row[i])) : 0;
  cmd.sqlTrace(kMsgFreeResult, 0);
  pmysql_free_result(pResult);
  return bOk;
}

// Whether the last rollback warned that a table kept changes it cannot take back (1196), or
// the warnings cannot be read.
bool NotRolledBack(MYSQLCommand &cmd, MYSQL *pHandle) {
  if (!pmysql_store_result || Send(cmd, pHandle, "SHOW WARNINGS") != ZEL_OK) return true;
  cmd.sqlTrace(kMsgStoreResult, 0);
  MYSQL_RES *pResult = pmysql_store_result(pHandle);
  if (!pResult) return true;
  bool bKept = pmysql_field_count(pHandle) < 2;
  for (MYSQL_ROW row; !bKept && (row = pmysql_fetch_row(pResult));)
    bKept = row[1] && strcmp(row[1], "1196") == 0;
  cmd.sqlTrace(kMsgFreeResult, 0);
  pmysql_free_result(pResult);
  return bKept;
}

// What a chunk runs inside, so that a failing one can be taken back whole before its sets run
// one by one: a savepoint within the host's transaction, else a transaction of its own.
struct ChunkGuard {
  bool bInTransaction;
  SQLResult open(MYSQLCommand &cmd, MYSQL *pHandle) const {
    return Send(cmd, pHandle, bInTransaction ? "SAVEPOINT zel_batch" : "START TRANSACTION");
  }
  SQLResult close(MYSQLCommand &cmd, MYSQL *pHandle) const {
    return bInTransaction ? ZEL_OK : Send(cmd, pHandle, "COMMIT");
  }
  // Whether everything the chunk did was taken back: a table that cannot roll back says so
  // with a warning.
  bool undo(MYSQLCommand &cmd, MYSQL *pHandle) const {
    if (Send(cmd, pHandle, bInTransaction ? "ROLLBACK TO SAVEPOINT zel_batch" : "ROLLBACK") !=
        ZEL_OK)
      return false;
    return !NotRolledBack(cmd, pHandle);
  }
};

}  // namespace

// ---- The sets -----------------------------------------------------------------------------

void SetInPlace::swap() {
  if (uSet_ == 0) return;
  ParameterSets &sets = *cmd_.pBatch;
  Parameter *pList = sets.list(uSet_);
  sets.replaceList(uSet_, cmd_.pParamList);
  cmd_.pParamList = pList;
  std::swap(cmd_.uBoundParams, sets.bound(uSet_));
}

ParameterSets::~ParameterSets() {
  freeFrom(1);
  free(ppLists_);
  free(puBound_);
  free(pwzMessage);
}

void ParameterSets::setMessage(unsigned short *pwz) {
  free(pwzMessage);
  pwzMessage = pwz;
}

void ParameterSets::replaceList(uint32_t uSet, Parameter *pList) { ppLists_[uSet - 1] = pList; }

void ParameterSets::freeFrom(uint32_t uKeep) {
  if (uKeep < 1) uKeep = 1;
  for (uint32_t i = uKeep; i < uSets_; ++i) {
    FreeList(ppLists_[i - 1]);
    ppLists_[i - 1] = nullptr;
  }
  if (uSets_ > uKeep) uSets_ = uKeep;
}

SQLResult ParameterSets::setIn(MYSQLCommand &cmd, uint32_t uSet, unsigned short uParamNumber,
                                STMTParamType ePType, unsigned short uLogType,
                                unsigned short uSubType, int32_t lPrecision, int32_t lScale,
                                uint32_t ulLength, void *pBuffer, BOOL bIsNull) {
  if (uSet >= uSets_) return ZEL_ERR_OUTOFRANGE;
  SetInPlace inPlace(cmd, uSet);
  return cmd.setParameter(uParamNumber, 0, ePType, uLogType, uSubType, lPrecision, lScale,
                          ulLength, pBuffer, bIsNull);
}

SQLResult ParameterSets::resize(uint32_t uSets, const Parameter *pFirst,
                                unsigned short uFirstBound, unsigned short uParams) {
  if (uParams != uParams_) {
    freeFrom(1);
    uParams_ = uParams;
  }
  if (uSets <= 1) {
    freeFrom(1);
    uSets_ = uSets;
    return ZEL_OK;
  }
  if (uSets_ < 1) uSets_ = 1;
  if (uSets <= uSets_) {
    freeFrom(uSets);
    return ZEL_OK;
  }
  Parameter **ppLists =
      static_cast<Parameter **>(realloc(ppLists_, (uSets - 1) * sizeof(Parameter *)));
  if (!ppLists) return ZEL_ERR_NOMEMORY;
  ppLists_ = ppLists;
  unsigned short *puBound =
      static_cast<unsigned short *>(realloc(puBound_, (uSets - 1) * sizeof(unsigned short)));
  if (!puBound) return ZEL_ERR_NOMEMORY;
  puBound_ = puBound;
  while (uSets_ < uSets) {
    const Parameter *pFrom = uSets_ == 1 ? pFirst : ppLists_[uSets_ - 2];
    const unsigned short uFromBound = uSets_ == 1 ? uFirstBound : puBound_[uSets_ - 2];
    Parameter *pList = uParams_ ? new (std::nothrow) Parameter[uParams_] : nullptr;
    if (uParams_ && !pList) return ZEL_ERR_NOMEMORY;
    for (unsigned i = 0; i < uParams_ && pFrom; ++i) {
      if (CopyParameter(pList[i], pFrom[i]) != ZEL_OK) {
        FreeList(pList);
        return ZEL_ERR_NOMEMORY;
      }
    }
    ppLists_[uSets_ - 1] = pList;
    puBound_[uSets_ - 1] = pFrom ? uFromBound : 0;
    ++uSets_;
  }
  return ZEL_OK;
}

// ---- The run ------------------------------------------------------------------------------

namespace {

// The failure of set uSet: its code, with the command's message under the set's number.
SQLResult SetFailed(MYSQLCommand &cmd, ParameterSets &sets, uint32_t uSet, SQLResult iRc,
                    unsigned short *pwzMessage) {
  char szPrefix[48];
  snprintf(szPrefix, sizeof szPrefix, "Parameter set %u: ", uSet);
  sets.setMessage(Prefixed(szPrefix, pwzMessage));
  free(pwzMessage);
  cmd.pszOwnError = kMsgBatchFailed;
  return iRc;
}

}  // namespace

SQLResult RunBatch(MYSQLCommand &cmd, BatchWay &way) {
  ParameterSets &sets = *cmd.pBatch;
  const uint32_t uSets = sets.count();
  sets.uDone = 0;
  sets.iRows = 0;
  sets.setMessage(nullptr);
  cmd.pszOwnError = nullptr;
  // Nothing goes before every set is complete.
  for (uint32_t k = 0; k < uSets; ++k) {
    const unsigned short uBound = k == 0 ? cmd.uBoundParams : sets.bound(k);
    if (uBound != cmd.uParams) {
      char szText[96];
      snprintf(szText, sizeof szText, kMsgIncompleteSet, k);
      sets.setMessage(Prefixed(szText, nullptr));
      cmd.pszOwnError = kMsgBatchFailed;
      return ZEL_ERR_INVALIDPARAM;
    }
  }
  MYSQL *pHandle = nullptr;
  SQLResult iRc = cmd.senderHandle(&pHandle);
  if (iRc != ZEL_OK) return cmd.failed(iRc);

  int64_t iRows = 0;
  auto runSingly = [&](uint32_t uFrom, uint32_t uTo) -> SQLResult {
    for (uint32_t k = uFrom; k < uTo; ++k) {
      const SQLResult iOne = way.single(k, &iRows);
      if (iOne != ZEL_OK) {
        sets.iRows = iRows;
        return SetFailed(cmd, sets, k, iOne, CommandMessage(cmd));
      }
      sets.uDone = k + 1;
    }
    return ZEL_OK;
  };
  if (!way.chunked()) {
    iRc = runSingly(0, uSets);
    sets.iRows = iRows;
    return iRc;
  }

  // The server's status flags of the last answer say whether a transaction is open; without
  // the library's call to read them no chunk can be taken back: one set at a time.
  if (!pmariadb_get_infov) {
    iRc = runSingly(0, uSets);
    sets.iRows = iRows;
    return iRc;
  }
  const unsigned uStatus = HandleServerStatus(pHandle);
  const ChunkGuard guard{(uStatus & SERVER_STATUS_IN_TRANS) != 0 ||
                         (uStatus & SERVER_STATUS_AUTOCOMMIT) == 0};
  uint32_t k = 0;
  while (k < uSets) {
    iRc = guard.open(cmd, pHandle);
    uint32_t uCount = 0;
    int64_t iChunkRows = 0;
    if (iRc == ZEL_OK) iRc = way.chunk(k, &uCount, &iChunkRows);
    if (iRc == ZEL_OK) iRc = guard.close(cmd, pHandle);
    if (iRc == ZEL_OK) {
      iRows += iChunkRows;
      k += uCount;
      sets.uDone = k;
      continue;
    }
    unsigned short *pwzMessage = way.chunkMessage();
    if (!pwzMessage) pwzMessage = CommandMessage(cmd);
    if (uCount == 0) uCount = 1;
    if (!guard.undo(cmd, pHandle)) {
      // Some of the chunk may have stayed: the host is told which sets are in doubt.
      char szPrefix[96];
      snprintf(szPrefix, sizeof szPrefix,
               "Parameter sets %u to %u (a table that cannot roll back may keep some of them): ",
               k, k + uCount - 1);
      sets.setMessage(Prefixed(szPrefix, pwzMessage));
      free(pwzMessage);
      cmd.pszOwnError = kMsgBatchFailed;
      sets.iRows = iRows;
      return iRc;
    }
    free(pwzMessage);
    // Taken back whole: its sets run one by one up to the one that fails, if any still does.
    iRc = runSingly(k, k + uCount);
    if (iRc != ZEL_OK) return iRc;
    k += uCount;
  }
  if (guard.bInTransaction) Send(cmd, pHandle, "RELEASE SAVEPOINT zel_batch");
  sets.iRows = iRows;
  return ZEL_OK;
}

// ---- The text path ------------------------------------------------------------------------

namespace {

class TextWay final : public BatchWay {
 public:
  TextWay(MYSQLCommand &cmd, MYSQL *pHandle) : cmd_(cmd), pHandle_(pHandle) {}
  ~TextWay() { free(pszChunk_); }

  bool chunked() override {
    if (cmd_.bStoredProc || !cmd_.pszSQL || !pmysql_store_result) return false;
    const size_t uLen = strlen(cmd_.pszSQL);
    if (!FindValuesRow(cmd_.pszSQL, uLen, StatementRules(pHandle_), cmd_.uParams, &row_))
      return false;
    uTail_ = uLen - row_.uRowEnd;
    int64_t iPacket = 0;
    if (!AskNumbers(cmd_, pHandle_, "SELECT @@max_allowed_packet", &iPacket, 1)) return false;
    // Room for the packet header and the statement's own bytes.
    uLimit_ = iPacket > 4096 ? size_t(iPacket) - 1024 : 3072;
    if (uLimit_ > kChunkTextMax) uLimit_ = kChunkTextMax;
    return true;
  }

  SQLResult chunk(uint32_t uFirst, uint32_t *puCount, int64_t *piRows) override {
    *puCount = 0;
    uChunkLen_ = 0;
    if (!append(cmd_.pszSQL, row_.uRowStart)) return cmd_.failed(ZEL_ERR_NOMEMORY);
    ParameterSets &sets = *cmd_.pBatch;
    for (uint32_t k = uFirst; k < sets.count(); ++k) {
      char *pszText = nullptr;
      uint32_t ulLen = 0;
      SQLResult iRc;
      {
        SetInPlace inPlace(cmd_, k);
        iRc = cmd_.getParamQuery(&pszText, &ulLen);
      }
      if (iRc != ZEL_OK) return cmd_.failed(iRc);
      // The row with its values: the text less the unchanged head and tail.
      const size_t uRowLen = size_t(ulLen) - row_.uRowStart - uTail_;
      const bool bFits = uChunkLen_ + 1 + uRowLen + uTail_ <= uLimit_;
      if (*puCount > 0 && !bFits) {
        free(pszText);
        break;
      }
      const bool bOk = (*puCount == 0 || append(",", 1)) && append(pszText + row_.uRowStart, uRowLen);
      free(pszText);
      if (!bOk) return cmd_.failed(ZEL_ERR_NOMEMORY);
      ++*puCount;
    }
    if (!append(cmd_.pszSQL + row_.uRowEnd, uTail_) || !append("", 1))
      return cmd_.failed(ZEL_ERR_NOMEMORY);
    // The trace file shows the statement with its markers unless TraceValues=1.
    cmd_.sqlTrace(pszChunk_, 0, cmd_.pszSQL);
    cmd_.sqlTrace(kMsgRealQuery, 0);
    if (pmysql_real_query(pHandle_, pszChunk_, uChunkLen_ - 1) != 0) return cmd_.failed(1);
    const SQLResult iRc = cmd_.openResult(pHandle_, nullptr);
    if (iRc != ZEL_OK) return cmd_.failed(iRc);
    cmd_.sqlTrace(kMsgAffectedRows, 0);
    *piRows += static_cast<int64_t>(pmysql_affected_rows(pHandle_));
    return ZEL_OK;
  }

  SQLResult single(uint32_t uSet, int64_t *piRows) override {
    SQLResult iRc;
    {
      SetInPlace inPlace(cmd_, uSet);
      iRc = cmd_.exec(nullptr);
    }
    if (iRc != ZEL_OK) return iRc;
    int32_t lRows = 0;
    if (cmd_.MYSQLCommand::getRowsAffected(&lRows) == ZEL_OK && lRows > 0) *piRows += lRows;
    return ZEL_OK;
  }

 private:
  bool append(const char *p, size_t n) {
    if (uChunkLen_ + n > uCapacity_) {
      size_t uNew = uCapacity_ ? uCapacity_ : 4096;
      while (uNew < uChunkLen_ + n) uNew *= 2;
      char *pNew = static_cast<char *>(realloc(pszChunk_, uNew));
      if (!pNew) return false;
      pszChunk_ = pNew;
      uCapacity_ = uNew;
    }
    memcpy(pszChunk_ + uChunkLen_, p, n);
    uChunkLen_ += n;
    return true;
  }

  MYSQLCommand &cmd_;
  MYSQL *pHandle_;
  ValuesRow row_;
  size_t uTail_ = 0;
  size_t uLimit_ = 0;
  char *pszChunk_ = nullptr;
  size_t uChunkLen_ = 0, uCapacity_ = 0;
};

}  // namespace

SQLResult RunTextBatch(MYSQLCommand &cmd) {
  MYSQL *pHandle = nullptr;
  SQLResult iRc = cmd.senderHandle(&pHandle);
  if (iRc != ZEL_OK) return cmd.failed(iRc);
  TextWay way(cmd, pHandle);
  return RunBatch(cmd, way);
}
