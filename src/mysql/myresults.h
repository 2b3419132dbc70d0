// The further results of one text-protocol execution (several statements in one text, a
// procedure call's result sets and its closing status), read ahead of the host and handed out
// one by one by the command's getNextCursor. Depends on the client library's mysql.h (types
// only), mylib.h and zel/sqldriver.h.
#ifndef ZEL_MYSQL_MYRESULTS_H
#define ZEL_MYSQL_MYRESULTS_H

#include <mysql.h>
#include <stddef.h>
#include <stdint.h>

#include "zel/sqldriver.h"

// One result not yet handed out, in the order the statements ran.
struct PendingResult {
  enum Kind : uint8_t {
    kRows,    // a stored result set: pResult, owned; iCount its rows
    kCount,   // a statement without rows: iCount the rows it affected
    kOnWire,  // streamed: a result set whose rows still wait on the network
    kFailed,  // the statement failed: iError and its message pwzError (owned)
  };
  Kind eKind;
  unsigned uFields;  // kRows, kOnWire: its columns
  MYSQL_RES *pResult;
  int64_t iCount;
  SQLResult iError;
  unsigned short *pwzError;
};

class PendingResults {
 public:
  PendingResults() = default;
  ~PendingResults() { clear(); }
  PendingResults(const PendingResults &) = delete;
  PendingResults &operator=(const PendingResults &) = delete;

  // Reads the results that follow the current one on pHandle. Stored (bStore), every one is
  // taken; streamed, the reading stops before the first result with rows (kOnWire), whose rows
  // only the host may read. Stops at a failure, which ends the execution (kFailed, with the
  // library's message, UTF-8 on a Unicode connection). 2 when a record cannot be made; the
  // results read so far stay.
  SQLResult readAhead(MYSQL *pHandle, bool bStore, bool bUnicode);
  // Whether a result waits: handed out by take.
  bool any() const { return uFirst < uCount; }
  // Whether the last result waiting is a streamed one whose rows are on the network.
  bool onWire() const { return any() && pItems[uCount - 1].eKind == PendingResult::kOnWire; }
  // The first result waiting, now the caller's (its result set and message included).
  PendingResult take();
  // One more result at the end; 2 when it cannot be kept (the caller still owns it then).
  SQLResult add(const PendingResult &item) { return push(item); }
  // The failure that ended the results, or null.
  const PendingResult *failure() const {
    return any() && pItems[uCount - 1].eKind == PendingResult::kFailed ? &pItems[uCount - 1]
                                                                        : nullptr;
  }
  // Frees every result waiting. A streamed one on the network is read and dropped on pHandle,
  // with whatever follows it, unless pHandle is null (the connection is going).
  void clear(MYSQL *pHandle = nullptr);

 private:
  SQLResult push(const PendingResult &item);
  PendingResult *pItems = nullptr;
  size_t uFirst = 0, uCount = 0, uCapacity = 0;
};

#endif
