// The streamed reading of a command's results (ResultMode=Stream): mysql_use_result, then one
// row from the network per fetch, so memory stays bounded by the largest row. While rows of the
// result are unread the connection is held by the command (MYSQLConnection::pStreamingCommand)
// and every other sender is refused. Depends on mysqlobj.h.
#include "mysqlobj.h"

namespace {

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
    // The result names its handle only while rows are unread, and the connection is then
    // alive: closing it lets the result go first. Otherwise the connection may be gone.
    if (cmd.MySQLResult->handle && cmd.pConn && cmd.pConn->pStreamingCommand == &cmd)
      cmd.pConn->pStreamingCommand = nullptr;
    pmysql_free_result(cmd.MySQLResult);
    cmd.MySQLResult = nullptr;
  }

 private:
  // The library gives no row both at the end and when reading failed (a killed query, a lost
  // connection, a read time-out, a row beyond the packet limit); only its error number tells
  // them apart. Nothing else reaches the handle while the stream holds it, so the number is
  // the stream's own. Asked once: later fetches repeat the answer.
  __attribute__((noinline)) SQLResult endOfRows(MYSQLCommand &cmd) const {
    MYSQLConnection *const pConn = cmd.pConn;
    if (!pConn || pConn->pStreamingCommand != &cmd) return cmd.iStreamEnd;
    MYSQL *pHandle = nullptr;
    if (pConn->getConnectionHandle(&pHandle) == ZEL_OK) {
      const bool bFailed = pmysql_errno(pHandle) != 0;
      cmd.iStreamEnd = bFailed ? ZEL_ERR_CONNECTFAILED : ZEL_ERR_EOF;
      // Further results (a procedure call's) are dropped now, as closing would drop them, so
      // the connection is free as soon as the rows are read.
      if (!bFailed && pmysql_next_result)
        while (pmysql_next_result(pHandle) == 0) discard(pHandle);
    }
    pConn->pStreamingCommand = nullptr;
    return cmd.iStreamEnd;
  }
};

}  // namespace

const ResultRows &StreamedRows() {
  static const StreamedResultRows rows;
  return rows;
}

void MYSQLCommand::abandonStream() {
  // Nothing is read on: the rows still on the wire go with the connection.
  if (MySQLResult) MySQLResult->handle = nullptr;
  if (pConn && pConn->pStreamingCommand == this) pConn->pStreamingCommand = nullptr;
  releaseResult();
}
