// The MySQL command on the text protocol: statement text, execution, the result's column
// descriptions and the row reading it holds. Its parameters, procedure calls and options are in
// myparam.cpp, the command's parameter file. Depends on myconn.h, myrows.h, mylib.h and
// zel/sqldriver.h.
//
// Field prefixes: sz fixed narrow buffer, psz narrow text, pwz/_psz wide text, p pointer,
// i signed, u/ul unsigned (ul 32-bit), b 32-bit flag, e enumeration.
#ifndef ZEL_MYSQL_MYCOMM_H
#define ZEL_MYSQL_MYCOMM_H

#include <mysql.h>
#include <stdint.h>

#include "myconn.h"
#include "myresults.h"
#include "myrows.h"
#include "zel/sqldriver.h"

class MYSQLRowCursor;
class ParameterSets;  // a batch's parameter sets; defined in mybatch.h
struct Parameter;  // one statement parameter; defined in myparam.h

// One column of the current result: the library's description and its logical form, which is
// what the cursor reports and the size of the caller's value buffer.
struct Column {
  uint16_t uColNum;       // position in the result, from 0
  char *pszColName;       // malloc'ed copy of the field name
  char *pszTblName;       // malloc'ed copy of the field's table name; null when it has none
  uint16_t uLogType;      // lt*
  uint16_t uLogSubType;   // sub*
  int16_t iLogPrecision;
  int16_t iLogScale;
  uint32_t uLogLength;    // bytes of one value in its logical form
  uint16_t uPhyType;      // enum_field_types
  int16_t iPrecision;     // the field's length, cut to 16 bits
  int16_t iScale;         // the field's decimals
  uint32_t uFlags;        // the field's flags (NOT_NULL_FLAG, BINARY_FLAG, AUTO_INCREMENT_FLAG)
  uint32_t uLength;       // the field's length; the logical length for the text types
  int16_t iUnicode;       // 1 for character set number 33, 2 for 35, else 0
  uint32_t uCharSetNr;    // the field's character set number; 63 is binary
  // An unsigned integer described wider than its field (TINYINT UNSIGNED as ltINT16): the
  // signed type of the field's size, whose getter still answers for the values it holds.
  // 0 for every other column.
  uint16_t uNarrowLogType;
  // TypeBit of uLogType and of uNarrowLogType: the getters that read the column's values. Set
  // with them; 0 for a column without a logical type.
  uint64_t uTypeBits;
};

// A command that keeps its state in a MYSQLCommand it owns and runs what it cannot do itself
// there (the binary path's). The connection and the cursors reach the owned command; what
// they ask of it that the owner's own results decide comes here.
class CommandOwner {
 public:
  // As MYSQLCommand::dropWaiting and abandonStream, for the owner's results.
  virtual bool dropWaiting() = 0;
  virtual void abandonStream() = 0;
  // The last cursor of the owned command's result went without further results: the owner
  // closes as its host's close() would.
  virtual SQLResult closeFromCursor() = 0;

 protected:
  ~CommandOwner() = default;
};

// A statement on one connection. Sends plain text, reads each result stored or streamed as
// pRows says, and hands out one cursor per result. Holds no reference on its connection, which
// must outlive it; the command in turn must outlive its cursors.
class MYSQLCommand : public SQLCommand {
 public:
  MYSQLCommand();
  // Releases whatever the owner left open (result, columns, texts, parameters).
  virtual ~MYSQLCommand();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult setOption(eSQLCommandOption eCommOption, LONGP lValue) override;
  SQLResult getOption(eSQLCommandOption eCommOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override;
  SQLResult setParameter(unsigned short uParamNumber, unsigned short uChildPos,
                         STMTParamType ePType, unsigned short uLogType, unsigned short uSubType,
                         int32_t lPrecision, int32_t lScale, uint32_t ulLength, void *pBuffer,
                         BOOL bIsNull) override;
  SQLResult getParameter(unsigned short uParameterNumber, unsigned short uChildPos, void *pData,
                         uint32_t ulLength, int32_t *piInd) override;
  SQLResult prepare(unsigned short *pszSQL, unsigned short uParamCount) override;
  SQLResult execute(SQLCursor **ppCur) override;
  SQLResult executeImmediate(unsigned short *pszSQL, SQLCursor **ppCur) override;
  // executeImmediate of a text already in the connection's narrow form.
  SQLResult executeNarrow(const char *pszNarrow, SQLCursor **ppCur);
  // The next result of the last execution: 0 with a cursor for one with rows; 0 without one for
  // a result without rows (getRowsAffected gives its count) and once none is left (the count is
  // then -1); a failed statement's code and message. The current result goes first, with its
  // rows left unread; its cursor reads no more.
  SQLResult getNextCursor(SQLCursor **ppCur) override;
  SQLResult getRowsAffected(int32_t *plRows) override;
  SQLResult close() override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;

  // The last Release of the current result's cursor. Without further results it is close();
  // with some, only the current result goes (every parameter must still be set again), and the
  // rest stays for getNextCursor.
  SQLResult releaseCursorResult();
  // Reads the results after the current one (stored: all; streamed: up to the next with rows,
  // which keeps the connection held). Also when a streamed result's rows end.
  SQLResult readAhead(MYSQL *pHandle);
  // Another sender needs the connection, held only by results of this command's execution
  // that wait on the network (streamed) after the current one's last row: they are read and
  // dropped, as before further results could be asked for, and true. False while a reader's
  // rows are still unread. The owner's, when there is one.
  bool dropWaiting() { return pOwner ? pOwner->dropWaiting() : dropTextWaiting(); }
  bool dropTextWaiting();
  // The command that owns this one; null for a command of its own.
  CommandOwner *pOwner = nullptr;

  // Set once by the connection that creates the command; copies its Unicode flag.
  void setConnection(MYSQLConnection *pConnection);
  // 4 without a connection or without its handle.
  SQLResult getConnectionHandle(MYSQL **ppConnection);
  // Forwards to the connection's trace; nothing without a connection. Inline and checked here
  // because every row read traces twice.
  void sqlTrace(const char *pszMessage, unsigned short uMsgId,
                const char *pszUnbound = nullptr) {
    if (pConn && pConn->tracing()) pConn->sqlTrace(pszMessage, uMsgId, pszUnbound);
  }

  // Sends the prepared statement by the way bStoredProc and uParams choose and opens its
  // result; execute checks the parameters first.
  SQLResult exec(SQLCursor **ppCur);
  // An exact copy of the statement text: no escape clause or marker is rewritten. 2 when the
  // copy cannot be made.
  SQLResult getNativeSQL(const char *pszSource, char **ppszNative);

  // Row access for the cursor. The row and its lengths belong to the result set.
  SQLResult numResultColumns(unsigned short *puColumns);
  // 0 with a new current row; 10 after the last row or when no result is held; 12 when a
  // streamed result failed on the way.
  // A getter's refusal is no reason for what the next row does (a lost connection, say).
  SQLResult fetch() {
    pszOwnError = nullptr;
    return pRows->fetch(*this);
  }
  SQLResult extendedFetch(unsigned short *puRows);  // 5
  SQLResult getRow(MYSQL_ROW *pRow) {
    if (!MySQLRow) return ZEL_ERR_INVALIDHNDL;
    *pRow = MySQLRow;
    return ZEL_OK;
  }
  SQLResult getRowDataLength(unsigned long **pDataLen) {
    if (!pDataLength) return ZEL_ERR_INVALIDHNDL;
    *pDataLen = pDataLength;
    return ZEL_OK;
  }
  // uColNumber from 1; 8 outside 1..uColumns or when no columns are described.
  SQLResult getColumn(unsigned short uColNumber, Column **ppCol) {
    if (uColNumber == 0 || uColNumber > uColumns || !pCols) return ZEL_ERR_OUTOFRANGE;
    *ppCol = &pCols[uColNumber - 1];
    return ZEL_OK;
  }

  // Result columns: takes the result set as pRows reads it and describes uColumns
  // columns; 2, 3 (a type without a logical type), 12 (no result set came), 22.
  SQLResult describeColumns();
  // Maps the library's type, flags and length onto the logical form; 3 for a type without one.
  SQLResult setLogicalTypeInfo(Column *pCol);

  // Parameters and procedure calls (myparam.cpp, the command's parameter file).
  // A fresh array of uParams zeroed records (the old one released), uBoundParams 0; 2.
  SQLResult describeParameters();
  SQLResult getParamsLength(uint32_t *pulLength);
  // The statement with every marker replaced by its literal; malloc'ed, the caller frees it.
  SQLResult getParamQuery(char **ppParamSQL, uint32_t *plLen);
  // "CALL name()"; malloc'ed, the caller frees it.
  SQLResult getProcQuery(char **ppParamSQL, uint32_t *plLen);
  // The assignment, the call and the read-back (null when nothing is read back); malloc'ed.
  SQLResult getParamProc(char **ppParamSQL1, char **ppParamSQL2, char **ppParamSQL3);
  // The statement sequence of a procedure call with parameters, on pHandle. *pbReadBack is set
  // when output values were read back: the call's results are then kept in more, and exec
  // hands out the first of them; otherwise exec goes on with the call's result.
  SQLResult execProcedure(MYSQL *pHandle, BOOL *pbReadBack);
  // The results of a call whose output values are read back, every one stored in more (the
  // first included); a statement of the call that failed fails it, with its message.
  SQLResult keepCallResults(MYSQL *pHandle);
  // The text of a value kept in its native form (Parameter::uNativeLength), written as
  // setParameter would have; of every parameter. 0 or 2.
  SQLResult writeParamText(Parameter &param);
  SQLResult writeParamTexts();
  // close: every parameter must be set again before the next execute; values stay.
  void clearParamMarks();
  // Releases pParamList (each record its value buffer).
  void freeParamList();

  MYSQLConnection *pConn;      // creator; no reference held
  char *pszSQL;                // prepared text, or the procedure's name; malloc'ed
  MYSQL_RES *MySQLResult;      // current result set, owned
  MYSQL_FIELD *MySQLFields;    // its first field description
  MYSQL_ROW MySQLRow;          // current row, null when none
  unsigned long *pDataLength;  // byte lengths of the current row's values
  unsigned short *_pszError;   // malloc'ed; fetched by getErrorMessageLen
  // A failure the command found itself (a value the library could not escape, no connection,
  // a failure the library gave no text for), static text; getErrorMessageLen shows it instead
  // of the library's. Cleared by the next prepare or execution.
  const char *pszOwnError;
  // The command's last failure ("ErrorCode", "SQLState"), also its connection's.
  FailureCode lastFailure;
  unsigned short uColumns;
  Column *pCols;               // uColumns descriptions, calloc'ed
  unsigned short uParams;
  Parameter *pParamList;       // uParams records; made and freed in myparam.cpp
  BOOL bStoredProc;
  unsigned short uBoundParams;
  uint32_t ulBlobSize;
  int32_t iRefCount;
  int16_t iUnicodeConnection;  // 0: narrow texts are ANSI; otherwise UTF-8
  BOOL bBinaryAsText;          // the connection's BinaryAsText setting, copied at creation
  // The connection's UnsignedAsSigned, TimestampFraction and TimeAsText settings, likewise.
  BOOL bUnsignedAsSigned = 0;
  BOOL bTimestampFraction = 1;
  BOOL bTimeAsText = 0;
  // A parameter's value refused before anything is sent: iRc, with "Parameter N: " and the
  // reason as the command's message.
  SQLResult refuseParameter(unsigned short uParamNumber, SQLResult iRc, const char *pszWhy, ...)
      __attribute__((format(printf, 4, 5)));
  // Room for a getter's message that names the value it refused (pszOwnError points here).
  char szValueError[200] = "";
  // setParameter keeps fixed-size values native, their text written when read (binary path).
  bool bKeepsNative = false;
  // The cursor handed out over the current result; not owned. Only it closes the command, and
  // it is detached when the result goes.
  MYSQLRowCursor *pResultCursor;
  // Every cursor made over this command that is still alive, linked through the cursors; they
  // outlive the command when the host releases it first, and are orphaned when it goes.
  MYSQLRowCursor *pCursors = nullptr;
  const ResultRows *pRows;     // stored unless the connection streams; set with the connection
  // Rows read so far when the last statement's rows were streamed (getRowsAffected gives it);
  // -1 otherwise.
  int64_t iStreamedRows;
  SQLResult iStreamEnd;        // what fetch answers after a streamed result's end: 10 or 12
  // The parameter sets of a batch (eCommBlockWrite, mybatch.cpp); null until one is declared.
  ParameterSets *pBatch = nullptr;
  // getRowsAffected answers the last batch's total.
  bool bBatchCount = false;
  // The results of the last execution after the current one, read ahead for getNextCursor.
  PendingResults more;
  // The current result's count when the execution had more than one result (getRowsAffected
  // gives it then): its rows or affected rows, -1 once none is left.
  int64_t iResultCount = 0;
  bool bOwnCount = false;
  // The current result streams: what follows it is read only once its rows are through.
  bool bAheadUnread = false;
  // The owner's failed server statement's message (the binary path's), malloc'ed, in the
  // connection's character set; shown unless the command found a failure of its own.
  char *pszStmtError = nullptr;
  // The message of the failed statement getNextCursor met, malloc'ed; shown by
  // getErrorMessageLen until the next execution or move.
  unsigned short *pwzResultError = nullptr;

  // The connection closes under a streamed result: it goes without the rows left unread. The
  // owner's, when there is one.
  void abandonStream() {
    if (pOwner)
      pOwner->abandonStream();
    else
      abandonTextStream();
  }
  void abandonTextStream();
  // The handle for sending a statement, asked for by every path that sends one: 4 without a
  // handle, kStreamBusy (with the command's own message) while another command's streamed
  // result holds the connection.
  SQLResult senderHandle(MYSQL **ppHandle);

  // Also the batch's: after a statement succeeded, a cursor over its result set, when it has one.
  SQLResult openResult(MYSQL *pHandle, SQLCursor **ppCur);
  // Returns iRc; a failure leaves a message: one already set, else pszOwn, else the library's,
  // else one of ours for the code when the library has none (or there is no handle).
  SQLResult failed(SQLResult iRc, const char *pszOwn = nullptr);
  // Keeps code as the command's and its connection's last failure.
  void noteFailure(const FailureCode &code);
  // The failing set's message of the last batch, when that is the command's failure; false
  // otherwise.
  bool batchMessage(unsigned short *puErrorLen);

  // Also the owner's, which keeps its results here.
  // The column descriptions of uColumns fields (pCols, calloc'ed here); 2 or 3.
  SQLResult describeFields(const MYSQL_FIELD *pFields);
  void freeColumns();
  // Frees the held result set, then takes and frees every further result of the statement.
  SQLResult releaseResult();
  // The current result only: its cursor detached, its columns and rows freed (streamed rows
  // read and dropped); the results after it stay.
  void releaseCurrent();
  // An execution starts: nothing of the last one's results or failures is shown any more.
  void startResults();
  // A result read ahead becomes the current one: a cursor over its rows, or its count, or its
  // failure.
  SQLResult presentResult(PendingResult &item, MYSQL *pHandle, SQLCursor **ppCur);
  // A cursor over the result whose columns the library announced (uColumns set); the result is
  // taken as pRows reads it, or is pStored when given.
  SQLResult openCursor(MYSQL *pHandle, MYSQL_RES *pStored, SQLCursor **ppCur);
};


// Statement text in the connection's narrow form, malloc'ed. 9 for a null text and
// for one the code page cannot hold (a character silently replaced by "?" would change the
// statement); 2.
SQLResult ToStatementText(const unsigned short *pwzText, int16_t iUnicode, char **ppszText);

struct MarkerRules;
// The server's reading of statement text on this connection as it stands now (myparam.cpp).
MarkerRules StatementRules(MYSQL *pHandle);

#endif
