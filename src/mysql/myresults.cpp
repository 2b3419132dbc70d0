// The further results of one execution, read ahead and handed out in order (myresults.h).
#include "myresults.h"

#include <stdlib.h>
#include <string.h>

#include "myerror.h"
#include "mylib.h"

SQLResult PendingResults::push(const PendingResult &item) {
  if (uCount == uCapacity) {
    const size_t uNew = uCapacity ? uCapacity * 2 : 4;
    void *p = realloc(pItems, uNew * sizeof *pItems);
    if (!p) return ZEL_ERR_NOMEMORY;
    pItems = static_cast<PendingResult *>(p);
    uCapacity = uNew;
  }
  pItems[uCount++] = item;
  return ZEL_OK;
}

SQLResult PendingResults::readAhead(MYSQL *pHandle, bool bStore, bool bUnicode) {
  if (!pmysql_next_result || !pmysql_store_result) return ZEL_OK;
  for (;;) {
    if (pmysql_more_results && !pmysql_more_results(pHandle)) return ZEL_OK;
    const int iNext = pmysql_next_result(pHandle);
    if (iNext < 0) return ZEL_OK;
    PendingResult item{PendingResult::kCount, 0, nullptr, 0, ZEL_OK, nullptr};
    if (iNext > 0) {
      item.eKind = PendingResult::kFailed;
      item.iError = iNext;
      item.pwzError = LibraryErrorText(pHandle, bUnicode);
      SQLResult iRc = push(item);
      if (iRc != ZEL_OK) free(item.pwzError);
      return iRc;
    }
    item.uFields = pmysql_field_count(pHandle);
    if (item.uFields == 0) {
      item.iCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
    } else if (!bStore) {
      item.eKind = PendingResult::kOnWire;
      return push(item);
    } else {
      item.eKind = PendingResult::kRows;
      item.pResult = pmysql_store_result(pHandle);
      if (!item.pResult) {
        // Rows were announced and did not come (a lost connection, no memory): the execution
        // ends there, with the library's reason.
        item.eKind = PendingResult::kFailed;
        item.iError = ZEL_ERR_CONNECTFAILED;
        item.pwzError = LibraryErrorText(pHandle, bUnicode);
        SQLResult iRc = push(item);
        if (iRc != ZEL_OK) free(item.pwzError);
        return iRc;
      }
      item.iCount = static_cast<int64_t>(pmysql_affected_rows(pHandle));
    }
    SQLResult iRc = push(item);
    if (iRc != ZEL_OK) {
      if (item.pResult) pmysql_free_result(item.pResult);
      return iRc;
    }
  }
}

PendingResult PendingResults::take() {
  PendingResult item = pItems[uFirst++];
  if (uFirst == uCount) uFirst = uCount = 0;
  return item;
}

void PendingResults::clear(MYSQL *pHandle) {
  for (size_t i = uFirst; i < uCount; ++i) {
    PendingResult &item = pItems[i];
    if (item.pResult) pmysql_free_result(item.pResult);
    free(item.pwzError);
    // Its rows and the results after it are still on the network; the next statement would
    // fail with "Commands out of sync" while they are.
    if (item.eKind == PendingResult::kOnWire && pHandle && pmysql_use_result) {
      pmysql_free_result(pmysql_use_result(pHandle));
      while (pmysql_next_result(pHandle) == 0) pmysql_free_result(pmysql_use_result(pHandle));
    }
  }
  free(pItems);
  pItems = nullptr;
  uFirst = uCount = uCapacity = 0;
}
