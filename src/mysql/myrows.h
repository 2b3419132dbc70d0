// How the rows of a command's results come from the client library, stored or streamed; the
// command holds one of the two readings (myrows.cpp). Depends on the client library's mysql.h
// (types only) and zel/sqldriver.h.
#ifndef ZEL_MYSQL_MYROWS_H
#define ZEL_MYSQL_MYROWS_H

#include <mysql.h>

#include "zel/sqldriver.h"

class MYSQLCommand;

// How the rows of a command's results come from the library, chosen once per command from the
// connection's result mode: stored whole (StoredRows) or streamed from the network
// (StreamedRows). Both fill the same fields of the command (MySQLResult, MySQLRow,
// pDataLength), so the cursor's value conversions serve either.
class ResultRows {
 public:
  // Whether the library has the functions this reading needs; 22 at the result otherwise.
  virtual bool available() const = 0;
  // Takes the result whose columns the statement announced into MySQLResult (null when none
  // came: the library's error text tells why). Traced.
  virtual void take(MYSQLCommand &cmd, MYSQL *pHandle) const = 0;
  // The next row into MySQLRow and pDataLength: 0, 10 after the last row or without a
  // result, 12 when the library failed while reading (its error text tells why).
  virtual SQLResult fetch(MYSQLCommand &cmd) const = 0;
  // Frees MySQLResult (traced); a streamed one first reads and drops the rows left.
  virtual void free(MYSQLCommand &cmd) const = 0;
  // Takes and drops one further result of a statement, untraced.
  virtual void discard(MYSQL *pHandle) const = 0;
  // The command goes with its result still held: freed without a trace.
  virtual void abandon(MYSQLCommand &cmd) const = 0;
  // The connection closes while rows of MySQLResult are still on the network: reading them is
  // made to fail at once, so that freeing the result then drops them instead of waiting for
  // them, and the connection can only be closed after. Untraced. Nothing to cut by default.
  virtual void cut(MYSQLCommand &cmd) const { (void)cmd; }

 protected:
  ~ResultRows() = default;
  // The step both readings share, once per row: the row and its lengths into the command,
  // traced; false with both null when no row came.
  static bool readRow(MYSQLCommand &cmd, MYSQL_RES *pResult);
};
const ResultRows &StoredRows();
const ResultRows &StreamedRows();

#endif
