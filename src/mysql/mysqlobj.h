// The MySQL layer: the process-wide table of client-library functions, the driver and connection
// objects, and the command, cursor and column objects built on them. Depends on zel/sqldriver.h,
// the client library's mysql.h (types only; the library itself is bound at run time) and util.
//
// Field prefixes: sz fixed narrow buffer, psz narrow text, pwz/_psz wide text, p pointer,
// i signed, u/ul unsigned (ul 32-bit), b 32-bit flag, e enumeration.
#ifndef ZEL_MYSQL_MYSQLOBJ_H
#define ZEL_MYSQL_MYSQLOBJ_H

#include <mysql.h>
#include <stdint.h>
#include <stdlib.h>

#include "connstring.h"
#include "mysettings.h"
#include "platform.h"
#include "zel/sqldriver.h"

// ---- The bound client library -------------------------------------------------------------
// Written by a successful SQLInit of a library other than the bound one (a failed one leaves
// them as they were), read everywhere else; every call into the client library goes through
// these pointers. An optional function (mysql_next_result, mysql_store_result, mysql_options4,
// mysql_more_results, and mysql_use_result and mysql_errno, which only the streamed reading
// needs) may be null after a bind: callers check before calling and answer 22 or do without.

extern HMODULE hDLL;

extern decltype(&::mysql_affected_rows) pmysql_affected_rows;
extern decltype(&::mysql_close) pmysql_close;
extern decltype(&::mysql_error) pmysql_error;
extern decltype(&::mysql_fetch_field) pmysql_fetch_field;
extern decltype(&::mysql_fetch_lengths) pmysql_fetch_lengths;
extern decltype(&::mysql_fetch_row) pmysql_fetch_row;
extern decltype(&::mysql_field_count) pmysql_field_count;
extern decltype(&::mysql_free_result) pmysql_free_result;
extern decltype(&::mysql_get_client_info) pmysql_get_client_info;
extern decltype(&::mysql_get_server_version) pmysql_get_server_version;
extern decltype(&::mysql_init) pmysql_init;
extern decltype(&::mysql_next_result) pmysql_next_result;
extern decltype(&::mysql_options) pmysql_options;
extern decltype(&::mysql_options4) pmysql_options4;
extern decltype(&::mysql_more_results) pmysql_more_results;
extern decltype(&::mysql_query) pmysql_query;
extern decltype(&::mysql_real_connect) pmysql_real_connect;
extern decltype(&::mysql_real_escape_string) pmysql_real_escape_string;
extern decltype(&::mysql_real_query) pmysql_real_query;
extern decltype(&::mysql_store_result) pmysql_store_result;
extern decltype(&::mysql_use_result) pmysql_use_result;
extern decltype(&::mysql_errno) pmysql_errno;

// The prepared-statement functions, all optional: the binary path is only taken when every one
// but mariadb_stmt_execute_direct is bound (StmtFunctionsBound, mystmt.cpp).
extern decltype(&::mysql_stmt_attr_set) pmysql_stmt_attr_set;
extern decltype(&::mysql_stmt_bind_param) pmysql_stmt_bind_param;
extern decltype(&::mysql_stmt_bind_result) pmysql_stmt_bind_result;
extern decltype(&::mysql_stmt_close) pmysql_stmt_close;
extern decltype(&::mysql_stmt_errno) pmysql_stmt_errno;
extern decltype(&::mysql_stmt_error) pmysql_stmt_error;
extern decltype(&::mysql_stmt_execute) pmysql_stmt_execute;
extern decltype(&::mysql_stmt_fetch) pmysql_stmt_fetch;
extern decltype(&::mysql_stmt_fetch_column) pmysql_stmt_fetch_column;
extern decltype(&::mysql_stmt_field_count) pmysql_stmt_field_count;
extern decltype(&::mysql_stmt_free_result) pmysql_stmt_free_result;
extern decltype(&::mysql_stmt_init) pmysql_stmt_init;
extern decltype(&::mysql_stmt_more_results) pmysql_stmt_more_results;
extern decltype(&::mysql_stmt_next_result) pmysql_stmt_next_result;
extern decltype(&::mysql_stmt_param_count) pmysql_stmt_param_count;
extern decltype(&::mysql_stmt_prepare) pmysql_stmt_prepare;
extern decltype(&::mysql_stmt_result_metadata) pmysql_stmt_result_metadata;
extern decltype(&::mysql_stmt_store_result) pmysql_stmt_store_result;
extern decltype(&::mariadb_stmt_execute_direct) pmariadb_stmt_execute_direct;
// Optional: reads the result the library lost track of on the binary path (mystmt.cpp).
extern decltype(&::mysql_read_query_result) pmysql_read_query_result;

// Loads pszVendorLib, fills the table and checks the client version; 0 or 22.
// pszResFile is accepted and not used. Binds under a lock: the library already bound changes
// nothing, another library replaces it only while no client handle is open (else 22).
SQLResult SQLInit(char *pszVendorLib, char *pszResFile);
// mysql_init and mysql_close of the connections: an open handle keeps the table as it is.
MYSQL *OpenClientHandle();
void CloseClientHandle(MYSQL *pHandle);

// Whether a client version text belongs to a client series this layer speaks.
bool IsSupportedClientVersion(const char *pszVersion);

// The library's last error on pHandle as malloc'ed wide text (texts of a Unicode connection
// are UTF-8). A cluster's own failures (1213 certification conflict, 1047 node not ready) lead
// with the server's number, "Error 1213: ", so that a host can tell them from other failures.
unsigned short *LibraryErrorText(MYSQL *pHandle, bool bUnicode);

// Trace messages announcing each client-library call.
constexpr char kMsgAffectedRows[] = "MySQL - mysql_affected_rows";
constexpr char kMsgClose[] = "MySQL - mysql_close";
constexpr char kMsgError[] = "MySQL - mysql_error";
constexpr char kMsgEscape[] = "MySQL - mysql_escape_string";
constexpr char kMsgFetchField[] = "MySQL - mysql_fetch_field";
constexpr char kMsgFetchLengths[] = "MySQL - mysql_fetch_lengths";
constexpr char kMsgFetchRow[] = "MySQL - mysql_fetch_row";
constexpr char kMsgFieldCount[] = "MySQL - mysql_field_count";
constexpr char kMsgFreeResult[] = "MySQL - mysql_free_result";
constexpr char kMsgInit[] = "MySQL - mysql_init";
constexpr char kMsgRealConnect[] = "MySQL - mysql_real_connect";
constexpr char kMsgRealQuery[] = "MySQL - mysql_real_query";
constexpr char kMsgStoreResult[] = "MySQL - mysql_store_result";
constexpr char kMsgUseResult[] = "MySQL - mysql_use_result";
constexpr char kMsgStmtAttrSet[] = "MySQL - mysql_stmt_attr_set";
constexpr char kMsgStmtBindParam[] = "MySQL - mysql_stmt_bind_param";
constexpr char kMsgStmtBindResult[] = "MySQL - mysql_stmt_bind_result";
constexpr char kMsgStmtClose[] = "MySQL - mysql_stmt_close";
constexpr char kMsgStmtError[] = "MySQL - mysql_stmt_error";
constexpr char kMsgStmtExecute[] = "MySQL - mysql_stmt_execute";
constexpr char kMsgStmtExecuteDirect[] = "MySQL - mariadb_stmt_execute_direct";
constexpr char kMsgStmtFetch[] = "MySQL - mysql_stmt_fetch";
constexpr char kMsgStmtFetchColumn[] = "MySQL - mysql_stmt_fetch_column";
constexpr char kMsgStmtFieldCount[] = "MySQL - mysql_stmt_field_count";
constexpr char kMsgStmtFreeResult[] = "MySQL - mysql_stmt_free_result";
constexpr char kMsgStmtInit[] = "MySQL - mysql_stmt_init";
constexpr char kMsgStmtNextResult[] = "MySQL - mysql_stmt_next_result";
constexpr char kMsgStmtParamCount[] = "MySQL - mysql_stmt_param_count";
constexpr char kMsgStmtPrepare[] = "MySQL - mysql_stmt_prepare";
constexpr char kMsgStmtResultMetadata[] = "MySQL - mysql_stmt_result_metadata";
constexpr char kMsgStmtStoreResult[] = "MySQL - mysql_stmt_store_result";
constexpr char kMsgReadQueryResult[] = "MySQL - mysql_read_query_result";
constexpr char kMsgSkipResult[] = "MySQL - db_skip_result";

// Failures the layer names itself where the library has no text of its own.
constexpr char kMsgOutOfMemory[] = "Out of memory";
constexpr char kMsgNotConnected[] = "The connection is not open";
constexpr char kMsgNoLibraryText[] = "The client library failed without giving a reason";

// A result whose columns cannot be numbered in 16 bits: refused with 5 on either path.
constexpr char kMsgTooManyColumns[] =
    "The result has more than 65535 columns, which cannot be numbered";

// What a statement gets while another command's streamed result is still being read on the
// same connection (the library would answer "Commands out of sync"), and its text.
constexpr SQLResult kStreamBusy = ZEL_ERR_NOTSUPPORTED;
constexpr char kMsgStreamOpen[] =
    "A streamed result is still open on this connection: close its reader before sending "
    "another statement";

// How a connection's results are read, from its connection-string setting ResultMode (the
// setting's choices in this order).
enum eResultMode : int16_t {
  rmStore = rcStore,    // mysql_store_result: the whole result on the client before the first row
  rmStream = rcStream,  // mysql_use_result: one row at a time from the network
};

class MYSQLCommand;
class MYSQLCursor;
class ResultRows;

// A failure the layer found itself (a refused setting, a busy connection, ...): its text, in the
// ANSI code page, shown by getErrorMessageLen instead of the library's until it is cleared.
class OwnMessage {
 public:
  OwnMessage() = default;
  ~OwnMessage() { free(psz_); }
  OwnMessage(const OwnMessage &) = delete;
  OwnMessage &operator=(const OwnMessage &) = delete;
  // printf-style; a text that cannot be allocated leaves a fixed one, never none.
  void set(const char *pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void clear() {
    free(psz_);
    psz_ = nullptr;
    bFailed_ = false;
  }
  const char *text() const { return psz_ ? psz_ : bFailed_ ? kMsgOutOfMemory : nullptr; }

 private:
  char *psz_ = nullptr;
  bool bFailed_ = false;
};

// ---- Driver -------------------------------------------------------------------------------

class MYSQLDriver : public SQLDriver {
 public:
  MYSQLDriver();
  virtual ~MYSQLDriver();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult getSQLConnection(SQLConnection **ppConn) override;
  SQLResult setOption(eSQLDriverOption eDrvOption, LONGP lValue) override;
  SQLResult getOption(eSQLDriverOption eDrvOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override;

  int32_t iRefCount;
  char szUserVersion[10];  // declared interface version, at most 9 characters
};

// ---- Connection ---------------------------------------------------------------------------

class MYSQLConnection : public SQLConnection {
 public:
  MYSQLConnection();
  // Owners disconnect first; a handle still open is closed here, without a trace message.
  virtual ~MYSQLConnection();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult connect() override;
  SQLResult connect(unsigned short *pszDbName, unsigned short *pszUserName,
                    unsigned short *pszPassword) override;
  SQLResult disconnect() override;
  SQLResult getSQLCommand(SQLCommand **ppComm) override;
  SQLResult getSQLMetaData(SQLMetaData **ppMeta) override;
  SQLResult setOption(eSQLConnectOption eCOption, LONGP lValue) override;
  SQLResult getOption(eSQLConnectOption eCOption, pLONGP plValue, short iMaxLen,
                      short *piLen) override;
  SQLResult beginTransaction(ULONGP ulTransID) override;
  SQLResult commit(ULONGP ulTransID) override;
  SQLResult rollback(ULONGP ulTransID) override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;

  // For the layer's commands. Without a handle: 4, nothing written.
  SQLResult getConnectionHandle(MYSQL **ppConnection);
  // "major.minor.patch MySql" as wide text (at most 18 units and a terminator); 4 without a
  // handle. maxLength is not consulted.
  SQLResult getProductVersion(unsigned short *version, int32_t maxLength);
  // Hands one narrow message to the trace callback, if any; always 0. uMsgId is not used.
  SQLResult sqlTrace(const char *pszMessage, unsigned short uMsgId);

  MYSQL *pConnection;
  unsigned short *_pszError;  // malloc'ed; fetched by getErrorMessageLen
  // Set by failures the connection found itself; cleared when connect or a transaction step
  // starts. getErrorMessageLen shows it instead of the library's text.
  OwnMessage ownError;
  char szHostName[256];       // one host or a list "host[:port],..." (myhosts.h)
  char szConnectedHost[272];  // "host:port" that accepted the connect; empty without one
  char szServerPort[256];
  char szClientCharset[31];
  int16_t iUnicodeConnection;  // 1: texts of this connection are UTF-8
  BOOL bEncrypt;
  BOOL bCompress;
  uint32_t ulBlobSize;
  pfCallBack pCallBack;
  LONGP iCBInfo;
  TRACEDesc traceDesc;
  int32_t iRefCount;
  char szQuoteChar;
  char szQualifiedName[257];
  char szCatalogName[32];
  char szSchemaName[32];
  char szObjectName[32];
  ConnectionString *pConnectionString;
  uint32_t ConnectionTimeout;  // seconds
  // The connection-string settings as the last connect read and checked them.
  ConnectionSettings settings;
  // Sent as the connection attributes program_name and _client_host when set.
  char szClientAppName[256];
  char szClientHostName[256];
  eResultMode eResults;        // from ResultMode at connect; copied into each new command
  // The command whose streamed result still holds the connection (rows unread); null when a
  // statement may be sent. Set and cleared by the streamed reading.
  MYSQLCommand *pStreamingCommand;

  // Whether pAsker must not send now: another command's stream holds the connection.
  bool isHeldFor(const MYSQLCommand *pAsker) const {
    return pStreamingCommand && pStreamingCommand != pAsker;
  }
  // eConnPrepareSQL: commands made from now on run on the server's binary protocol (mystmt.cpp)
  // when the client library has its prepared-statement functions.
  BOOL bPrepareSQL;

 private:
  // One attempt: a new handle for one host and port, every option and setting applied, then
  // mysql_real_connect. On failure the handle stays for the error message.
  SQLResult openHandle(const char *pszHost, unsigned int uPort, const char *pszUser,
                       const char *pszPassword, const char *pszDatabase);
  // Before the handle closes: a streamed result still open is let go without reading on.
  void abandonStream();
  SQLResult sendStatement(const char *pszStatement);
  // Returns iRc; a failure leaves a message: ownError when set, else the library's, else one of
  // ours when the library has none or there is no handle.
  SQLResult failed(SQLResult iRc);
  // A transaction step: both statements in order, the second only after the first succeeded;
  // 4 without a handle.
  SQLResult sendStatements(const char *pszFirst, const char *pszSecond);
  SQLResult setNarrowText(LONGP lValue, char *pszField, size_t uCapacity);
  SQLResult setQualifiedName(LONGP lValue);
  SQLResult getVendorProperty(unsigned short *pwzBuffer, short iMaxLen);
  // The host list in order (myhosts.cpp): the first host that accepts and passes the node
  // check stays connected; otherwise 12 with every host's failure in ownError.
  SQLResult connectHosts(const char *pszUser, const char *pszPassword, const char *pszDatabase);
  // Null when the node's state is one of uStates, else why not (perhaps in szWhy).
  const char *checkNodeState(unsigned uStates, char *szWhy, size_t uSize);
};

// ---- Commands and cursors -----------------------------------------------------------------
// MYSQLCommand, MYSQLCursor and Column.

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
  uint32_t uOffset;       // row-record layout: start of the column
  uint32_t uLength;       // the field's length; the logical length for the text types
  uint32_t uNullOffset;   // row-record layout: the column's 4-byte null indicator
  uint32_t uAttribute;    // always 0
  int16_t iUnicode;       // 1 for character set number 33, 2 for 35, else 0
  uint32_t uCharSetNr;    // the field's character set number; 63 is binary
};

// How the rows of a command's results come from the library, chosen once per command from the
// connection's result mode: stored whole (StoredRows, mycomm.cpp) or streamed from the network
// (StreamedRows, mystream.cpp). Both fill the same fields of the command (MySQLResult, MySQLRow,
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

 protected:
  ~ResultRows() = default;
  // The step both readings share, once per row: the row and its lengths into the command,
  // traced; false with both null when no row came.
  static bool readRow(MYSQLCommand &cmd, MYSQL_RES *pResult);
};
const ResultRows &StoredRows();
const ResultRows &StreamedRows();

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
  SQLResult getRowsAffected(int32_t *plRows) override;
  SQLResult close() override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;

  // Set once by the connection that creates the command; copies its Unicode flag.
  void setConnection(MYSQLConnection *pConnection);
  // 4 without a connection or without its handle.
  SQLResult getConnectionHandle(MYSQL **ppConnection);
  // Forwards to the connection's trace; nothing without a connection. Inline and checked here
  // because every row read traces twice.
  void sqlTrace(const char *pszMessage, unsigned short uMsgId) {
    if (pConn && pConn->pCallBack) pConn->sqlTrace(pszMessage, uMsgId);
  }

  // Sends the prepared statement by the way bStoredProc and uParams choose and opens its
  // result; execute checks the parameters first.
  SQLResult exec(SQLCursor **ppCur);
  // An exact copy of the statement text: no escape clause or marker is rewritten. 2 when the
  // copy cannot be made.
  SQLResult getNativeSQL(const char *pszSource, char **ppszNative);

  // Row access for the cursor (mycomm.cpp). The row and its lengths belong to the result set.
  SQLResult numResultColumns(unsigned short *puColumns);
  // 0 with a new current row; 10 after the last row or when no result is held; 12 when a
  // streamed result failed on the way.
  SQLResult fetch() { return pRows->fetch(*this); }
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

  // Result columns (mycomm.cpp): takes the result set as pRows reads it and describes uColumns
  // columns; 2, 3 (a type without a logical type), 12 (no result set came), 22.
  SQLResult describeColumns();
  // Maps the library's type, flags and length onto the logical form; 3 for a type without one.
  SQLResult setLogicalTypeInfo(Column *pCol);

  // Parameters, procedure calls and options (myparam.cpp).
  // A fresh array of uParams zeroed records (the old one released), uBoundParams 0; 2.
  SQLResult describeParameters();
  SQLResult getParamsLength(uint32_t *pulLength);
  // The statement with every marker replaced by its literal; malloc'ed, the caller frees it.
  SQLResult getParamQuery(char **ppParamSQL, uint32_t *plLen);
  SQLResult putString(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putWideString(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putInt8(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putShort(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putLong(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putInt64(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putSingle(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putDouble(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putTimeStamp(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putTime(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putDate(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putBcd(Parameter *pParam, void *pData, uint32_t ulLength);
  SQLResult putBlob(Parameter *pParam, void *pData, uint32_t ulLength);
  // "CALL name()"; malloc'ed, the caller frees it.
  SQLResult getProcQuery(char **ppParamSQL, uint32_t *plLen);
  // The assignment, the call and the read-back (null when nothing is read back); malloc'ed.
  SQLResult getParamProc(char **ppParamSQL1, char **ppParamSQL2, char **ppParamSQL3);
  // The statement sequence of a procedure call with parameters, on pHandle. *pbReadBack is set
  // when output values were read back: the call's results are then consumed and exec returns
  // this result without opening one; otherwise exec goes on with the call's result.
  SQLResult execProcedure(MYSQL *pHandle, BOOL *pbReadBack);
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
  int32_t iError;              // always 0
  unsigned short uColumns;
  Column *pCols;               // uColumns descriptions, calloc'ed
  uint32_t uRecordBufferSize;  // running total of the row-record layout
  unsigned short uParams;
  Parameter *pParamList;       // uParams records; made and freed in myparam.cpp
  BOOL bStoredProc;
  BOOL bProcPrepared;          // always 0
  char *pszProcName;           // always null
  unsigned short uBoundParams;
  uint32_t ulBlobSize;
  int32_t iRefCount;
  int16_t iUnicodeConnection;  // 0: narrow texts are ANSI; otherwise UTF-8
  BOOL bBinaryAsText;          // the connection's BinaryAsText setting, copied at creation
  // setParameter keeps fixed-size values native, their text written when read (binary path).
  bool bKeepsNative = false;
  // The cursor handed out over the current result; not owned. Only it closes the command, and
  // it is detached when the result goes.
  MYSQLCursor *pResultCursor;
  const ResultRows *pRows;     // stored unless the connection streams; set with the connection
  // Rows read so far when the last statement's rows were streamed (getRowsAffected gives it);
  // -1 otherwise.
  int64_t iStreamedRows;
  SQLResult iStreamEnd;        // what fetch answers after a streamed result's end: 10 or 12

  // The connection closes under a streamed result: it goes without the rows left unread.
  virtual void abandonStream();
  // The handle for sending a statement, asked for by every path that sends one: 4 without a
  // handle, kStreamBusy (with the command's own message) while another command's streamed
  // result holds the connection.
  SQLResult senderHandle(MYSQL **ppHandle);

 protected:
  SQLResult openResult(MYSQL *pHandle, SQLCursor **ppCur);
  // Returns iRc; a failure leaves a message: one already set, else pszOwn, else the library's,
  // else one of ours for the code when the library has none (or there is no handle).
  SQLResult failed(SQLResult iRc, const char *pszOwn = nullptr);
  // The column descriptions of uColumns fields (pCols, calloc'ed here); 2 or 3.
  SQLResult describeFields(const MYSQL_FIELD *pFields);
  void freeColumns();
  // Frees the held result set, then takes and frees every further result of the statement.
  SQLResult releaseResult();
};

// The trace test is made once (the connection's own trace checks its callback again), and the
// row and its lengths are stored once each.
inline __attribute__((always_inline)) bool ResultRows::readRow(MYSQLCommand &cmd,
                                                               MYSQL_RES *pResult) {
  MYSQLConnection *const pTrace = (cmd.pConn && cmd.pConn->pCallBack) ? cmd.pConn : nullptr;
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

// Reads the command's current row; keeps no data of its own. The last Release of the cursor of
// the command's current result closes that result; a cursor whose result was released reads an
// empty command from then on (next 10, values 8, no columns).
class MYSQLCursor : public SQL5Cursor {
 public:
  MYSQLCursor(MYSQLCommand *pCommand, int16_t iUnicode);
  virtual ~MYSQLCursor();

  SQLResult QueryInterface(const GUID &riid, void **ppv) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  SQLResult getErrorMessage(unsigned short *pszErrorMessage) override;
  SQLResult getErrorMessageLen(unsigned short *puErrorLen) override;
  SQLResult getColumnCount(unsigned short *puColumns) override;
  SQLResult getColumnNameLength(unsigned short uColumnNumber, unsigned short *uLen) override;
  SQLResult getColumnName(unsigned short uColumnNumber, unsigned short *pColumnName) override;
  SQLResult getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                          unsigned short *puSubType) override;
  SQLResult getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) override;
  SQLResult getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) override;
  SQLResult getColumnScale(unsigned short uColumnNumber, short *piScale) override;
  SQLResult isNullable(unsigned short uColumnNumber, BOOL *pbNullable) override;
  SQLResult isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) override;
  SQLResult isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) override;
  SQLResult isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) override;
  SQLResult isBlobSizeExact(unsigned short uColumnNumber, BOOL *pbBlobSizeExact) override;
  SQLResult next() override;
  SQLResult getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) override;
  SQLResult getWideString(unsigned short uColumnNumber, unsigned short *pData,
                          BOOL *pbIsNull) override;
  SQLResult getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) override;
  SQLResult getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) override;
  SQLResult getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) override;
  SQLResult getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) override;
  SQLResult getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                         BOOL *pbIsNull) override;
  SQLResult getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) override;
  SQLResult getBytes(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) override;
  SQLResult getBlobSize(unsigned short uColumnNumber, uint32_t *pulLength,
                        BOOL *pbIsNull) override;
  SQLResult getBlob(unsigned short uColumnNumber, void *pData, BOOL *pbIsNull,
                    uint32_t ulLength) override;
  SQLResult getTimeStampOffset(unsigned short uColumnNumber, SQLLTIMESTAMPOFFSET *pData,
                               BOOL *pbIsNull) override;
  SQLResult getByte(unsigned short uColumnNumber, unsigned char *pData, BOOL *pbIsNull) override;
  SQLResult getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) override;
  SQLResult getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) override;

  // The command releases its result: from now on nothing of the command's is read.
  void detach();

  MYSQLCommand *pComm;         // rows and columns are read here: the creator, or an empty one
  MYSQLCommand *pCreator;      // no reference held; its error text stays the cursor's
  int32_t iRefCount;           // 0 at creation
  int16_t iUnicodeConnection;  // 0: column names are ANSI text, otherwise UTF-8

 protected:
  SQLResult valueText(unsigned short uColumnNumber, uint64_t uAccepted, SQLResult iWrongType,
                      Column **ppCol, const char **ppText, unsigned long *puLen, BOOL *pbIsNull);
  // A refusal the cursor finds itself (a missing output pointer, a getter this layer does not
  // have): the code, with its reason left as the message the cursor shows.
  SQLResult refuse(SQLResult iRc);
  // getString and getWideString on a BINARY or VARBINARY column: its text as before such
  // columns were bytes. 7 for any other column.
  SQLResult bytesAsText(unsigned short uColumnNumber, void *pData, bool bWide, BOOL *pbIsNull);
  // The numeric getters: the checks of valueText, then the text converted in place; a NULL
  // leaves *pData as it was.
  template <typename T, typename Parse>
  SQLResult readNumber(unsigned short uColumnNumber, uint64_t uAccepted, T *pData, BOOL *pbIsNull,
                       Parse parse);
};

// Whether the connection reads texts as UTF-8 with every character (utf8 alone lacks the
// four-byte ones); myparam.cpp.
bool IsUtf8mb4(MYSQL *pHandle);

// Statement text in the connection's narrow form, malloc'ed (mycomm.cpp). 9 for a null text and
// for one the code page cannot hold (a character silently replaced by "?" would change the
// statement); 2.
SQLResult ToStatementText(const unsigned short *pwzText, int16_t iUnicode, char **ppszText);

// Value texts of the server to value records (mycursor.cpp). The Nul-terminated forms are the
// ones stored-procedure output values are read with; the cursor uses the forms that take the
// text's byte length, which read no further and never allocate.

// Packed decimal; 7 and a zeroed record for a text with an exponent, with no digit or with more
// than 64. iUnits1 and iUnits2 are not used. Trailing blanks are cut off in pSource itself.
SQLResult StringToBcd(char *pSource, FMTBcd *pBcd, short iUnits1, short iUnits2);
SQLResult StringToBcdN(const char *pSource, size_t uLen, FMTBcd *pBcd);
// Timestamp in the layout that the hint len (the field length) names, fraction 0; 6 with the
// record unchanged when a part does not fit its 16-bit field (a zero date reads as zeros).
SQLResult StringToTimeStamp(char *pSource, SQLLTIMESTAMP *pTimeStamp, short len);
SQLResult StringToTimeStampN(const char *pSource, size_t uLen, SQLLTIMESTAMP *pTimeStamp,
                             short len);
// "h:m:s" with perhaps a fraction (its first three digits are the milliseconds) to
// milliseconds of the day; 6 with *pTime unchanged outside 00:00:00..23:59:59, for a minus
// sign before the first digit and for any part too large for its field.
SQLResult StringToTime(char *pSource, int32_t *pTime);
SQLResult StringToTimeN(const char *pSource, size_t uLen, int32_t *pTime);
// "y-m-d" to a day number; 6 with *pDate unchanged when a part does not fit its 16-bit field.
SQLResult StringToDate(char *pSource, int32_t *pDate);
// A DATE value's text read at its fixed positions (yyyy-mm-dd) to a day number.
int32_t DateTextToDay(const char *pSource, size_t uLen);
// C library atoi/strtoll reading, except that values beyond the signed range wrap instead of
// clamping: an unsigned column's value keeps its bits in the caller's width.
int64_t TextToInteger(const char *pSource, size_t uLen);
// C library atof reading, in the "C" locale whatever the host set.
double TextToDouble(const char *pSource, size_t uLen);
// Decimal text of a packed decimal, always with a point and a digit after it (myparam.cpp).
SQLResult BcdToString(FMTBcd *pBcd, char *pDest, short iUnits1, short iUnits2);

#endif
