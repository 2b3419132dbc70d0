// The number and SQLSTATE of a failure, kept by a connection and a command for the vendor
// properties "ErrorCode" and "SQLState". Depends on the client library's mysql.h (types only)
// and the bound function table (mylib.h).
#ifndef ZEL_MYSQL_MYDIAG_H
#define ZEL_MYSQL_MYDIAG_H

#include <mysql.h>

// Before any failure: 0 and "00000". A failure the client library reports gives its number
// (the server's for a refused statement, the library's own 2000s for a lost connection and the
// like) and its SQLSTATE; one the layer finds itself (no connection, a refused value, out of
// memory) gives 0 and "HY000", the general error.
struct FailureCode {
  unsigned int uErrno = 0;
  char szSqlState[6] = {'0', '0', '0', '0', '0', '\0'};

  void setOwn();
  // From the library's last error on the handle; a handle without one counts as the layer's.
  void setFromHandle(MYSQL *pHandle);
  // From the statement handle's last error, else the connection's (a network failure while
  // reading is only the connection's).
  void setFromStatement(MYSQL_STMT *pStmt, MYSQL *pHandle);
};

// Writes the value of "ErrorCode" (decimal) or "SQLState" (five characters) with a terminator
// when it fits iMaxLen units (else an empty text); false, buffer unchanged, for another name.
bool WriteFailureProperty(const FailureCode &code, const char *pszName, unsigned short *pwzBuffer,
                          short iMaxLen);

#endif
