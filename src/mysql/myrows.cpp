// The two readings of a command's rows (myrows.h): stored whole with mysql_store_result, or
// streamed with mysql_use_result, one row from the network per fetch, so memory stays bounded by
// the largest row. While rows of a streamed result are unread the connection is held by the
// command (MYSQLConnection::pStreamingCommand) and every other sender is refused.
#include "myrows.h"

#include "mycomm.h"
#include "myconn.h"
#include "mylib.h"

// The trace test is made once (the connection's own trace checks its callback again), and the
// row and its lengths are stored once each.
inline __attribute__((always_inline)) bool ResultRows::readRow(MYSQLCommand &cmd,
                                                               MYSQL_RES *pResult) {
  MYSQLConnection *const pTrace = (cmd.pConn && cmd.pConn->tracing()) ? cmd.pConn : nullptr;
  if (pTrace) pTrace->sqlTrace(kMsgFetchRow, 0);
  const MYSQL_ROW row = pmysql_fetch_row(pResult);
  cmd.MySQLRow = row;
  if (!row) {
    cmd.pDataLength = nullptr;
    return false;
  }
  if (pTrace) pTrace->sqlTrace(kMsgFetchLengths, 0);
  cmd.pDataLength = pmysql_fetch_lengths(pResult);
  return true;
}

namespace {

// The whole result on the client: reading a row never waits for the server.
class StoredResultRows final : public ResultRows {
 public:
  bool available() const override { return pmysql_store_result != nullptr; }
  void take(MYSQLCommand &cmd, MYSQL *pHandle) const override {
    cmd.sqlTrace(kMsgStoreResult, 0);
    cmd.MySQLResult = pmysql_store_result(pHandle);
  }
  SQLResult fetch(MYSQLCommand &cmd) const override {
    MYSQL_RES *const pResult = cmd.MySQLResult;
    if (!pResult) return ZEL_ERR_EOF;
    return readRow(cmd, pResult) ? ZEL_OK : ZEL_ERR_EOF;
  }
  void free(MYSQLCommand &cmd) const override {
    cmd.sqlTrace(kMsgFreeResult, 0);
    pmysql_free_result(cmd.MySQLResult);
  }
  void discard(MYSQL *pHandle) const override { pmysql_free_result(pmysql_store_result(pHandle)); }
  void abandon(MYSQLCommand &cmd) const override { pmysql_free_result(cmd.MySQLResult); }
};

// Rows read from the network as they are fetched.
class StreamedResultRows final : public ResultRows {
 public:
  bool available() const override { return pmysql_use_result && pmysql_errno; }

  void take(MYSQLCommand &cmd, MYSQL *pHandle) const override {
    cmd.sqlTrace(kMsgUseResult, 0);
    cmd.MySQLResult = pmysql_use_result(pHandle);
    if (!cmd.MySQLResult) return;
    cmd.iStreamedRows = 0;
    cmd.iStreamEnd = ZEL_ERR_EOF;
    if (cmd.pConn) cmd.pConn->pStreamingCommand = &cmd;
  }

  SQLResult fetch(MYSQLCommand &cmd) const override {
    MYSQL_RES *const pResult = cmd.MySQLResult;
    if (!pResult) return ZEL_ERR_EOF;
    if (!readRow(cmd, pResult)) return endOfRows(cmd);
    ++cmd.iStreamedRows;
    return ZEL_OK;
  }

  void free(MYSQLCommand &cmd) const override {
    cmd.sqlTrace(kMsgFreeResult, 0);
    pmysql_free_result(cmd.MySQLResult);
  }

  void discard(MYSQL *pHandle) const override { pmysql_free_result(pmysql_use_result(pHandle)); }

  void abandon(MYSQLCommand &cmd) const override {
    // While rows are unread the connection is alive: closing it cuts the stream and frees the
    // result first (cut). Otherwise the connection may be gone, and is not looked at.
    if (rowsUnread(cmd) && cmd.pConn && cmd.pConn->pStreamingCommand == &cmd)
      cmd.pConn->pStreamingCommand = nullptr;
    pmysql_free_result(cmd.MySQLResult);
    cmd.MySQLResult = nullptr;
  }

  void cut(MYSQLCommand &cmd) const override {
    // Freeing a result with rows unread reads them to their end, and nothing tells how many
    // are still to come or whether the server still sends. mariadb_cancel makes every later
    // read of the connection fail at once (it shuts its socket down); the library's skip of
    // the rows then ends at the first, and the handle is closed as after any lost connection.
    MYSQL *pHandle = nullptr;
    if (!pmariadb_cancel || !cmd.pConn || cmd.pConn->getConnectionHandle(&pHandle) != ZEL_OK)
      return;
    // Its answer is not to be trusted (the library's returns -1 after a successful shutdown);
    // a failed cut only means the rows are read to their end.
    pmariadb_cancel(pHandle);
  }

 private:
  // Whether the library has still to read rows of MySQLResult from the network: until the
  // fetch that met their end or failed (mysql_eof tells; the library lets go of the handle at
  // the same time). Without mysql_eof, the command's own account of its stream.
  static bool rowsUnread(const MYSQLCommand &cmd) {
    return pmysql_eof ? !pmysql_eof(cmd.MySQLResult) : cmd.bAheadUnread;
  }

  // The library gives no row both at the end and when reading failed (a killed query, a lost
  // connection, a read time-out, a row beyond the packet limit); only its error number tells
  // them apart. Nothing else reaches the handle while the stream holds it, so the number is
  // the stream's own. Asked once: later fetches repeat the answer.
  __attribute__((noinline)) SQLResult endOfRows(MYSQLCommand &cmd) const {
    MYSQLConnection *const pConn = cmd.pConn;
    if (!pConn || pConn->pStreamingCommand != &cmd || !cmd.bAheadUnread) return cmd.iStreamEnd;
    MYSQL *pHandle = nullptr;
    if (pConn->getConnectionHandle(&pHandle) == ZEL_OK) {
      const bool bFailed = pmysql_errno(pHandle) != 0;
      cmd.iStreamEnd = bFailed ? ZEL_ERR_CONNECTFAILED : ZEL_ERR_EOF;
      // Further results (several statements, a procedure call's status) are read now, up to
      // the next one with rows, so the connection is free as soon as the rows are read unless
      // more rows wait.
      if (!bFailed) cmd.readAhead(pHandle);
    }
    cmd.bAheadUnread = false;
    if (!cmd.more.onWire()) pConn->pStreamingCommand = nullptr;
    return cmd.iStreamEnd;
  }
};

}  // namespace

const ResultRows &StoredRows() {
  static const StoredResultRows rows;
  return rows;
}

const ResultRows &StreamedRows() {
  static const StreamedResultRows rows;
  return rows;
}
