// The binary-protocol statement path: a command that prepares its text on the server and binds
// its parameters natively, and a cursor over the binary rows. Chosen once, when the connection
// makes the command (eConnPrepareSQL); anything the server cannot prepare, and procedure calls,
// run on the text command it owns. Depends on mycomm.h and myrowcursor.h.
#ifndef ZEL_MYSQL_MYSTMT_H
#define ZEL_MYSQL_MYSTMT_H

#include "mycomm.h"
#include "myrowcursor.h"

// Whether the client library bound every prepared-statement function the binary path calls
// (mariadb_stmt_execute_direct is optional).
bool StmtFunctionsBound();

// One parameter in its native form, for MYSQL_BIND.
union StmtValue {
  int64_t iValue;
  double dValue;
  MYSQL_TIME tmValue;
};

// The binary path's command. It implements the object interface itself; what both paths share
// (the connection, the text and its parameters, options and batch sets, the current result's
// column records and row, failures and further results) is kept in the text command it owns,
// which also runs, by the text protocol, whatever this one does not: texts the server will not
// prepare, procedure calls, values only a literal can carry.
class MYSQLStmtCommand final : public SQLCommand, private CommandOwner {
 public:
  MYSQLStmtCommand();
  // Releases the server statements without a trace, like the rest of what the text command frees.
  ~MYSQLStmtCommand();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult setOption(eSQLCommandOption eCommOption, LONGP lValue) override {
    return text.setOption(eCommOption, lValue);
  }
  SQLResult getOption(eSQLCommandOption eCommOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override {
    return text.getOption(eCommOption, plValue, iMaxLen, piLen);
  }
  SQLResult setParameter(unsigned short uParamNumber, unsigned short uChildPos,
                         STMTParamType ePType, unsigned short uLogType, unsigned short uSubType,
                         int32_t lPrecision, int32_t lScale, uint32_t ulLength, void *pBuffer,
                         BOOL bIsNull) override {
    return text.setParameter(uParamNumber, uChildPos, ePType, uLogType, uSubType, lPrecision,
                             lScale, ulLength, pBuffer, bIsNull);
  }
  SQLResult getParameter(unsigned short uParameterNumber, unsigned short uChildPos, void *pData,
                         uint32_t ulLength, int32_t *piInd) override {
    return text.getParameter(uParameterNumber, uChildPos, pData, ulLength, piInd);
  }
  SQLResult prepare(unsigned short *pszSQL, unsigned short uParamCount) override;
  SQLResult execute(SQLCursor **ppCur) override;
  // One execution of the current parameters, also each set of a batch that goes one by one.
  SQLResult executeOne(SQLCursor **ppCur);
  SQLResult executeImmediate(unsigned short *pszSQL, SQLCursor **ppCur) override;
  // A binary execution's further results (a procedure call's) come from its statement; a
  // text-path execution's from the text command.
  SQLResult getNextCursor(SQLCursor **ppCur) override;
  SQLResult getRowsAffected(int32_t *plRows) override;
  // Also releases the server statement; the next execution prepares the text again.
  SQLResult close() override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override {
    return text.getErrorMessage(pszErrorMessage);
  }
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override {
    return text.getErrorMessageLen(puErrorLen);
  }

  // Set once by the connection that creates the command.
  void setConnection(MYSQLConnection *pConnection);
  void sqlTrace(const char *pszMessage, unsigned short uMsgId) {
    text.sqlTrace(pszMessage, uMsgId);
  }

  // The cursor's last Release: close() less the server statement, which stays prepared.
  SQLResult closeResult();
  // The next binary row into the text command's MySQLRow and pDataLength; 0, or 10 after the
  // last row.
  SQLResult fetchBinary();

  // What both paths share, and the text path.
  MYSQLCommand text;
  int32_t iRefCount = 0;
  MYSQL_STMT *pStmt;        // the prepared text's statement; null until the first execution
  MYSQL_STMT *pResultStmt;  // the statement whose result is current: pStmt or pOnceStmt
  // An executeImmediate's statement, or the one of a text prepared over since: closed when its
  // result is released.
  MYSQL_STMT *pOnceStmt;
  MYSQL_RES *pStmtMeta;     // the current result's field descriptions
  BOOL bTextOnly;           // the server would not prepare pszSQL: every execution is text
  MYSQL_BIND *pParamBinds;  // uParams bindings and native values, remade per execution
  StmtValue *pParamValues;
  unsigned short uParamBinds;  // records in pParamBinds and pParamValues
  MYSQL_STMT *pBoundStmt;      // the statement pParamBinds were last bound to; not owned
  MYSQL_BIND *pResultBinds;    // one per column of the current result
  char **ppRowValues;          // the row handed to the getters: a value's buffer, null for NULL
  char **ppRowBuffers;         // each column's bound buffer
  unsigned long *pRowLengths;  // the library's byte length of each value
  my_bool *pRowNulls;
  // ppRowValues must be made again from the buffers and flags: the buffers moved, or the last
  // row had NULLs.
  bool bRowRebuild = true;
  // The current result is streamed (the connection's ResultMode=Stream): read with
  // mysql_stmt_fetch without mysql_stmt_store_result, the connection held while rows are unread.
  bool bStreamed;
  // A stored binary result was released since the last execution: the count is the library's
  // "none" (-1), as on the text path.
  bool bNoCount;
  // ResultMode=Cursor: pStmt and pOnceStmt were made with a cursor asked for; the current
  // result is read through it; the server has no cursor left open for it.
  bool bStmtCursor = false, bOnceCursor = false, bCursorRead = false, bCursorEnded = false;
  // The statement whose next result, with rows, waits for getNextCursor; pStmt or pOnceStmt.
  MYSQL_STMT *pMoreStmt = nullptr;
  // The current result's further results have been read ahead (its rows are through).
  bool bBinAhead = false;
  // The last execution ran on the binary protocol: its results are this class's.
  bool bBinaryResults = false;
  // The connection's session pStmt was prepared on.
  uint32_t uStmtSession = 0;

 private:
  // The connection's and the text command's calls for this command's results.
  bool dropWaiting() override;
  // The connection closes under this command's streamed rows: everything of the result goes
  // without a word to the server; the statements go with the connection.
  void abandonStream() override;
  SQLResult closeFromCursor() override { return close(); }

  // iRc; a failure leaves the statement's message where one was kept, else the text
  // command's (MYSQLCommand::failed).
  SQLResult reported(SQLResult iRc) { return text.pszStmtError ? iRc : text.failed(iRc); }
  SQLResult execBinary(SQLCursor **ppCur);
  // The text path for this execution: whatever result is open goes first.
  SQLResult execText(SQLCursor **ppCur);
  // A fresh statement with the attributes the result reading needs; null with 2.
  // pszText is the statement it will prepare (ResultMode=Cursor asks a cursor for all but
  // procedure calls).
  SQLResult newStatement(MYSQL *pHandle, MYSQL_STMT **ppStmt, const char *pszText);
  // Prepares pszSQL into pStmt; 0, or -1 when the text path must run it instead.
  SQLResult prepareStatement(MYSQL *pHandle);
  // 0, -1 when a value can only be sent as the text path sends it, or 2.
  SQLResult bindParameters(MYSQL *pHandle);
  // Stores the result and hands out the cursor; a failure closes *ppStatement.
  SQLResult openBinaryResult(MYSQL_STMT **ppStatement, SQLCursor **ppCur);
  SQLResult bindResults(const MYSQL_FIELD *pFields);
  // After a fetch that cut values: their buffers grown and the values fetched whole.
  SQLResult growTruncated();
  // Keeps the statement's message as the command's (the connection's when the statement has
  // none).
  void keepStatementError(MYSQL_STMT *pStatement);
  // A failed execution of a statement prepared without columns, with no message: the result
  // had a multiple of 65536 columns, which the prepare answer counts as none. Its result is
  // read past and the statement closed, and the text path runs the text from now on; 5 and
  // the column limit's message, or 12 when the result was something else. kUseText when the
  // failure was not that.
  SQLResult lostWideResult(MYSQL *pHandle, MYSQL_STMT **ppStatement);
  // The library could not read an answer, and the rest of it may still wait: the statement
  // and the connection are closed, 12 with the reason.
  SQLResult outOfStep(MYSQL_STMT **ppStatement);
  // A fetch failed: 12 with the statement's message, now and on every later fetch.
  SQLResult rowsFailed();
  // Keeps the statement's message, closes it, and returns the library's code.
  SQLResult statementFailed(MYSQL_STMT **ppStatement, int iCode);
  void closeStatement(MYSQL_STMT **ppStatement);
  // After a streamed result's last row or a failure while reading: what fetch answers from
  // then on (10 or 12); the connection is let go.
  SQLResult endOfStream(int iFetch);
  // Takes and drops the statement's further results (a procedure call's status).
  void drainResults(MYSQL_STMT *pStatement);
  void freeResultBuffers();
  // Both kinds of current result, binary and text.
  SQLResult releaseAll();
  // bKeepMore: the statement's further results are read up to the next with rows and stay for
  // getNextCursor (pMoreStmt); otherwise they are read and dropped.
  void releaseBinaryResult(bool bKeepMore = false);
  // The kept further results go: read and dropped.
  void dropBinaryMore();
  // The statement's further results into more: counts and a failure, up to the next result
  // with rows, which stays on the network (pMoreStmt, the connection held).
  void readAheadBinary(MYSQL_STMT *pStatement);
};

// The binary path's batch (mybatch.cpp): bulk executions where the library and server have them
// and the statement has no result, else one execution per set.
SQLResult RunStmtBatch(MYSQLStmtCommand &cmd);

// Reads the binary rows of a MYSQLStmtCommand, stored or streamed. Integers, doubles without a
// fixed scale and temporal values are read from their native form, with the results the text
// path gives for the same stored value; values bound as bytes or text (strings, blobs,
// decimals, floats, doubles of a fixed scale) by the shared row cursor's getters.
class MYSQLStmtCursor final : public MYSQLRowCursor {
 public:
  MYSQLStmtCursor(MYSQLStmtCommand *pCommand, int16_t iUnicode);

  uint32_t Release() override;
  SQLResult next() override;
  SQLResult getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) override;
  SQLResult getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) override;
  SQLResult getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) override;
  SQLResult getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) override;
  SQLResult getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                         BOOL *pbIsNull) override;
  SQLResult getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;

 private:
  template <typename T>
  SQLResult readInteger(unsigned short uColumnNumber, uint64_t uAccepted, T *pData,
                        BOOL *pbIsNull);

  MYSQLStmtCommand *pStmtCommand;  // the creator, whose text command the rows are read in
};

#endif
