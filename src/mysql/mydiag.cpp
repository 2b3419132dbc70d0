// Failure numbers and SQLSTATEs for the vendor properties (mydiag.h).
#include "mydiag.h"

#include <stdio.h>
#include <string.h>

#include "mylib.h"

namespace {

// Exactly six bytes are copied, five characters and the terminator. The length test has to come
// first: a shorter text could be read past its end, a longer one would leave szSqlState without a
// terminator.
void setState(FailureCode &code, const char *pszState) {
  // A library without the function, or a text that is no SQLSTATE, gives the general one.
  if (!pszState || strlen(pszState) != 5) pszState = "HY000";
  memcpy(code.szSqlState, pszState, 6);
}

}  // namespace

void FailureCode::setOwn() {
  uErrno = 0;
  setState(*this, "HY000");
}

void FailureCode::setFromHandle(MYSQL *pHandle) {
  // Zero stands for three cases: no handle, no bound function, or no error recorded. Each of them
  // ends in setOwn.
  unsigned int uLibrary = pHandle && pmysql_errno ? pmysql_errno(pHandle) : 0;
  if (uLibrary == 0) {
    setOwn();
    return;
  }
  uErrno = uLibrary;
  setState(*this, pmysql_sqlstate ? pmysql_sqlstate(pHandle) : nullptr);
}

void FailureCode::setFromStatement(MYSQL_STMT *pStmt, MYSQL *pHandle) {
  // The statement's number decides which source is used, and the SQLSTATE is then taken from that
  // same source, so the two describe one failure.
  unsigned int uLibrary = pStmt && pmysql_stmt_errno ? pmysql_stmt_errno(pStmt) : 0;
  if (uLibrary == 0) {
    setFromHandle(pHandle);
    return;
  }
  uErrno = uLibrary;
  setState(*this, pmysql_stmt_sqlstate ? pmysql_stmt_sqlstate(pStmt) : nullptr);
}

bool WriteFailureProperty(const FailureCode &code, const char *pszName, unsigned short *pwzBuffer,
                          short iMaxLen) {
  char szValue[16];
  if (strcmp(pszName, "ErrorCode") == 0) {
    snprintf(szValue, sizeof szValue, "%u", code.uErrno);
  } else if (strcmp(pszName, "SQLState") == 0) {
    memcpy(szValue, code.szSqlState, sizeof code.szSqlState);
  } else {
    return false;
  }
  size_t n = strlen(szValue);
  // iMaxLen does not count the terminator: "HY000" fits a limit of 5 but takes 6 units. Even a
  // limit of 0 or less writes one unit. The negative test comes first because the cast would turn
  // such a limit into a huge one.
  if (iMaxLen < 0 || n > static_cast<size_t>(iMaxLen)) n = 0;
  for (size_t i = 0; i < n; ++i) pwzBuffer[i] = static_cast<unsigned char>(szValue[i]);
  pwzBuffer[n] = 0;
  return true;
}
