// The binary path's batch: many sets in one bulk execution (an array of values per parameter,
// one COM_STMT_BULK_EXECUTE) where the library and the server have it and the statement
// answers no rows; otherwise, and for a chunk that failed, each set executed on the prepared
// statement as a single execution would.
#include <stdlib.h>
#include <string.h>

#include "mybatch.h"
#include "mylib.h"
#include "mystmt.h"
#include "wideutils.h"

namespace {

// A value only the text path can send; the chunk's sets then go one by one.
constexpr SQLResult kUseText = -1;

// A chunk's values stay below this much whatever the server takes: client memory stays bounded.
constexpr size_t kChunkBytesMax = 16u << 20;
// What one value costs on the wire beside its bytes: its indicator and its length.
constexpr size_t kValueOverhead = 10;

// The column of one parameter over the sets of a chunk.
struct BulkColumn {
  enum_field_types eType = MYSQL_TYPE_STRING;
  char **ppValues = nullptr;       // MYSQL_TYPE_STRING: each set's bytes
  unsigned long *pLengths = nullptr;
  int64_t *piValues = nullptr;     // MYSQL_TYPE_LONGLONG
  double *pdValues = nullptr;      // MYSQL_TYPE_DOUBLE
  char *pIndicators = nullptr;
};

bool IsInteger(uint16_t uLogType) {
  return uLogType == ltINT8 || uLogType == ltINT16 || uLogType == ltINT32 || uLogType == ltINT64 ||
         uLogType == ltBOOL;
}

int64_t NativeInteger(const Parameter &param) {
  switch (param.uLogType) {
    case ltBOOL:
    case ltINT8: return Read<int8_t>(param.aNative);
    case ltINT16: return Read<int16_t>(param.aNative);
    case ltINT32: return Read<int32_t>(param.aNative);
    default: return Read<int64_t>(param.aNative);
  }
}

class StmtWay final : public BatchWay {
 public:
  explicit StmtWay(MYSQLStmtCommand &cmd) : cmd_(cmd) {}
  ~StmtWay() {
    freeColumns();
    if (pStmt_) {
      cmd_.sqlTrace(kMsgStmtClose, 0);
      pmysql_stmt_close(pStmt_);
    }
    free(pwzMessage_);
  }

  // How the sets should go, decided once per batch.
  enum Plan { kBulk, kRewrite, kSingly };
  Plan plan() {
    MYSQL *pHandle = nullptr;
    if (cmd_.text.getConnectionHandle(&pHandle) != ZEL_OK)
      return kRewrite;  // it reports the failure
    // A procedure call, a text the server will not prepare, a statement without markers: the
    // text path's batch, which sends each as it would singly.
    if (cmd_.text.bStoredProc || cmd_.bTextOnly || !cmd_.text.pszSQL || cmd_.text.uParams == 0)
      return kRewrite;
    unsigned long ulCaps = 0;
    if (!pmariadb_get_infov || !pmysql_stmt_affected_rows ||
        pmariadb_get_infov(pHandle, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES,
                           &ulCaps) != 0 ||
        !(ulCaps & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)))
      return kRewrite;
    bUtf8mb4_ = IsUtf8mb4(pHandle);
    // Wide text the connection reads in another character set needs the text path's introducer.
    for (unsigned i = 0; i < cmd_.text.uParams; ++i)
      if (cmd_.text.pParamList[i].uLiteral == litUTF8 && !bUtf8mb4_) return kRewrite;
    unsigned long ulPacket = 0;
    if (pmariadb_get_infov(pHandle, MARIADB_MAX_ALLOWED_PACKET, &ulPacket) != 0) ulPacket = 0;
    uLimit_ = ulPacket > 4096 ? size_t(ulPacket) - 1024 : 3072;
    if (uLimit_ > kChunkBytesMax) uLimit_ = kChunkBytesMax;
    // A statement of its own: the command's keeps its bindings for single executions.
    cmd_.sqlTrace(kMsgStmtInit, 0);
    pStmt_ = pmysql_stmt_init(pHandle);
    if (!pStmt_) return kSingly;
    cmd_.sqlTrace(cmd_.text.pszSQL, 0);
    cmd_.sqlTrace(kMsgStmtPrepare, 0);
    if (pmysql_stmt_prepare(pStmt_, cmd_.text.pszSQL, strlen(cmd_.text.pszSQL)) != 0)
      return kRewrite;
    // Bulk executions answer no rows, and the markers must be the host's.
    cmd_.sqlTrace(kMsgStmtFieldCount, 0);
    if (pmysql_stmt_field_count(pStmt_) != 0) return kSingly;
    cmd_.sqlTrace(kMsgStmtParamCount, 0);
    if (pmysql_stmt_param_count(pStmt_) != cmd_.text.uParams) return kRewrite;
    bBulk_ = true;
    return kBulk;
  }

  bool chunked() override { return bBulk_; }

  SQLResult chunk(uint32_t uFirst, uint32_t *puCount, int64_t *piRows) override {
    ParameterSets &sets = *cmd_.text.pBatch;
    const unsigned uParams = cmd_.text.uParams;
    // How many sets fit: at least one.
    uint32_t n = 0;
    size_t uBytes = 0;
    for (uint32_t k = uFirst; k < sets.count(); ++k) {
      const Parameter *pList = k == 0 ? cmd_.text.pParamList : sets.list(k);
      size_t uSet = 0;
      for (unsigned i = 0; i < uParams; ++i)
        uSet += kValueOverhead + (pList[i].uNativeLength ? 8 : pList[i].ulLength);
      if (n > 0 && uBytes + uSet > uLimit_) break;
      uBytes += uSet;
      ++n;
    }
    *puCount = n;
    SQLResult iRc = fill(uFirst, n);
    if (iRc == kUseText) return ZEL_ERR_NOTSUPPORTED;  // RunBatch takes the sets one by one
    if (iRc != ZEL_OK) return cmd_.text.failed(iRc);
    unsigned int uSize = n;
    cmd_.sqlTrace(kMsgStmtAttrSet, 0);
    if (pmysql_stmt_attr_set(pStmt_, STMT_ATTR_ARRAY_SIZE, &uSize) != 0) return statementFailed();
    cmd_.sqlTrace(kMsgStmtBindParam, 0);
    if (pmysql_stmt_bind_param(pStmt_, pBinds_) != 0) return statementFailed();
    cmd_.sqlTrace(cmd_.text.pszSQL, 0);
    cmd_.sqlTrace(kMsgStmtExecute, 0);
    if (pmysql_stmt_execute(pStmt_) != 0) return statementFailed();
    const my_ulonglong uRows = pmysql_stmt_affected_rows(pStmt_);
    if (uRows != static_cast<my_ulonglong>(-1)) *piRows += static_cast<int64_t>(uRows);
    return ZEL_OK;
  }

  unsigned short *chunkMessage() override {
    unsigned short *pwz = pwzMessage_;
    pwzMessage_ = nullptr;
    return pwz;
  }

  SQLResult single(uint32_t uSet, int64_t *piRows) override {
    SQLResult iRc;
    {
      SetInPlace inPlace(cmd_.text, uSet);
      iRc = cmd_.executeOne(nullptr);
    }
    if (iRc != ZEL_OK) return iRc;
    int32_t lRows = 0;
    if (cmd_.getRowsAffected(&lRows) == ZEL_OK && lRows > 0) *piRows += lRows;
    return ZEL_OK;
  }

 private:
  SQLResult statementFailed() {
    cmd_.sqlTrace(kMsgStmtError, 0);
    const char *pszText = pmysql_stmt_error(pStmt_);
    free(pwzMessage_);
    pwzMessage_ = cmd_.text.iUnicodeConnection ? PUTF8ToPWChar(pszText ? pszText : "")
                                          : PCharToPWChar(pszText ? pszText : "");
    const unsigned int uErrno = pmysql_stmt_errno(pStmt_);
    return uErrno ? 1 : ZEL_ERR_CONNECTFAILED;
  }

  void freeColumns() {
    for (unsigned i = 0; i < uColumns_; ++i) {
      free(pColumns_[i].ppValues);
      free(pColumns_[i].pLengths);
      free(pColumns_[i].piValues);
      free(pColumns_[i].pdValues);
      free(pColumns_[i].pIndicators);
    }
    free(pColumns_);
    free(pBinds_);
    pColumns_ = nullptr;
    pBinds_ = nullptr;
    uColumns_ = 0;
    uRows_ = 0;
  }

  // The columns of sets [uFirst, uFirst + n) bound column-wise: integers and doubles kept native
  // by the host as arrays of their own, every other value as its text or bytes, exactly as the
  // text path's literal sends it; NULL by its indicator. kUseText when a value can only be sent
  // as the text path sends it.
  SQLResult fill(uint32_t uFirst, uint32_t n) {
    ParameterSets &sets = *cmd_.text.pBatch;
    const unsigned uParams = cmd_.text.uParams;
    if (uColumns_ != uParams || uRows_ < n) {
      freeColumns();
      pColumns_ = static_cast<BulkColumn *>(calloc(uParams, sizeof(BulkColumn)));
      pBinds_ = static_cast<MYSQL_BIND *>(calloc(uParams, sizeof(MYSQL_BIND)));
      if (!pColumns_ || !pBinds_) return ZEL_ERR_NOMEMORY;
      uColumns_ = uParams;
      for (unsigned i = 0; i < uParams; ++i) {
        BulkColumn &c = pColumns_[i];
        c.ppValues = static_cast<char **>(calloc(n, sizeof(char *)));
        c.pLengths = static_cast<unsigned long *>(calloc(n, sizeof(unsigned long)));
        c.piValues = static_cast<int64_t *>(calloc(n, sizeof(int64_t)));
        c.pdValues = static_cast<double *>(calloc(n, sizeof(double)));
        c.pIndicators = static_cast<char *>(calloc(n, 1));
        if (!c.ppValues || !c.pLengths || !c.piValues || !c.pdValues || !c.pIndicators)
          return ZEL_ERR_NOMEMORY;
      }
      uRows_ = n;
    }
    for (unsigned i = 0; i < uParams; ++i) {
      BulkColumn &c = pColumns_[i];
      // One type for the whole column: native only when every value of it is.
      uint16_t uNativeType = 0;
      bool bNative = true;
      for (uint32_t k = 0; k < n; ++k) {
        Parameter &param = (uFirst + k == 0 ? cmd_.text.pParamList : sets.list(uFirst + k))[i];
        if (param.iInd == -1) continue;
        const bool bThis = param.uNativeLength &&
                           (IsInteger(param.uLogType) || param.uLogType == ltDOUBLE);
        if (!bThis || (uNativeType && uNativeType != param.uLogType)) bNative = false;
        uNativeType = param.uLogType;
      }
      c.eType = !bNative || !uNativeType        ? MYSQL_TYPE_STRING
                : uNativeType == ltDOUBLE       ? MYSQL_TYPE_DOUBLE
                                                : MYSQL_TYPE_LONGLONG;
      for (uint32_t k = 0; k < n; ++k) {
        Parameter &param = (uFirst + k == 0 ? cmd_.text.pParamList : sets.list(uFirst + k))[i];
        if (param.iInd == -1) {
          c.pIndicators[k] = STMT_INDICATOR_NULL;
          continue;
        }
        c.pIndicators[k] = STMT_INDICATOR_NONE;
        if (c.eType == MYSQL_TYPE_LONGLONG) {
          c.piValues[k] = NativeInteger(param);
        } else if (c.eType == MYSQL_TYPE_DOUBLE) {
          c.pdValues[k] = Read<double>(param.aNative);
        } else {
          // The wide text the connection reads in another character set needs the text path's
          // introducer.
          if (param.uLiteral == litUTF8 && !bUtf8mb4_) return kUseText;
          const SQLResult iRc = cmd_.text.writeParamText(param);
          if (iRc != ZEL_OK) return iRc;
          c.ppValues[k] =
              param.pData ? reinterpret_cast<char *>(param.pData) : const_cast<char *>("");
          c.pLengths[k] = param.pData ? param.ulLength : 0;
        }
      }
      MYSQL_BIND &bind = pBinds_[i];
      memset(&bind, 0, sizeof bind);
      bind.buffer_type = c.eType;
      bind.buffer = c.eType == MYSQL_TYPE_LONGLONG ? static_cast<void *>(c.piValues)
                    : c.eType == MYSQL_TYPE_DOUBLE  ? static_cast<void *>(c.pdValues)
                                                    : static_cast<void *>(c.ppValues);
      if (c.eType == MYSQL_TYPE_STRING) bind.length = c.pLengths;
      bind.u.indicator = c.pIndicators;
    }
    return ZEL_OK;
  }

  MYSQLStmtCommand &cmd_;
  MYSQL_STMT *pStmt_ = nullptr;
  bool bBulk_ = false;
  size_t uLimit_ = 0;
  bool bUtf8mb4_ = false;
  BulkColumn *pColumns_ = nullptr;
  MYSQL_BIND *pBinds_ = nullptr;
  unsigned uColumns_ = 0;
  uint32_t uRows_ = 0;  // room of each column's arrays
  unsigned short *pwzMessage_ = nullptr;
};

}  // namespace

SQLResult RunStmtBatch(MYSQLStmtCommand &cmd) {
  StmtWay way(cmd);
  switch (way.plan()) {
    case StmtWay::kBulk:
    case StmtWay::kSingly:
      return RunBatch(cmd.text, way);
    default:
      // Where bulk executions are not to be had, INSERTs go as multi-row texts.
      return RunTextBatch(cmd.text);
  }
}
