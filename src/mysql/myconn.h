// The MySQL connection: one client handle, its options and connection-string settings, the host
// list's connect, transactions and the error text. Depends on mylib.h, myerror.h, myrepl.h,
// mysettings.h, connstring.h and zel/sqldriver.h.
//
// Field prefixes: sz fixed narrow buffer, psz narrow text, pwz/_psz wide text, p pointer,
// i signed, u/ul unsigned (ul 32-bit), b 32-bit flag, e enumeration.
#ifndef ZEL_MYSQL_MYCONN_H
#define ZEL_MYSQL_MYCONN_H

#include <mysql.h>
#include <stddef.h>
#include <stdint.h>

#include "connstring.h"
#include "mydiag.h"
#include "mytrace.h"
#include "myerror.h"
#include "mypool.h"
#include "myrepl.h"
#include "mysettings.h"
#include "zel/sqldriver.h"

class MYSQLCommand;

// MySQL's latin1 is Windows-1252, the code page of our narrow texts; asked for when the user
// configured no character set, so the library's own default (utf8mb4 nowadays) is not used.
constexpr char kDefaultClientCharset[] = "latin1";

// What a statement gets while another command's streamed result is still being read on the
// same connection (the library would answer "Commands out of sync"), and its text.
constexpr SQLResult kStreamBusy = ZEL_ERR_NOTSUPPORTED;
constexpr char kMsgStreamOpen[] =
    "A streamed result is still open on this connection: close its reader before sending "
    "another statement";
// What a streamed reader answers (12) once its connection closed before its last row.
constexpr char kMsgStreamCut[] =
    "The connection was closed before every row of the streamed result was read";

// How a connection's results are read, from its connection-string setting ResultMode (the
// setting's choices in this order).
enum eResultMode : int16_t {
  rmStore = rcStore,    // mysql_store_result: the whole result on the client before the first row
  rmStream = rcStream,  // mysql_use_result: one row at a time from the network
  rmCursor = rcCursor,  // binary path: a server-side cursor, FetchSize rows a fetch
};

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
  // Hands one narrow message to the trace callback, if any, with its category (uMsgId when not
  // 0, else found from the text, mytrace.h), and to the trace file, if any. pszUnbound, when
  // given, is the statement without its parameter values (the message has them): the file shows
  // it, marked, unless TraceValues=1. Always 0.
  SQLResult sqlTrace(const char *pszMessage, unsigned short uMsgId,
                     const char *pszUnbound = nullptr);
  // Whether messages go anywhere: a callback or a trace file.
  bool tracing() const { return pCallBack || traceFile.active(); }

  MYSQL *pConnection;
  unsigned short *_pszError;  // malloc'ed; fetched by getErrorMessageLen
  // Set by failures the connection found itself; cleared when connect or a transaction step
  // starts. getErrorMessageLen shows it instead of the library's text.
  OwnMessage ownError;
  // The last failure of the connection or of any of its commands ("ErrorCode", "SQLState").
  FailureCode lastFailure;
  char szHostName[256];       // one host or a list "host[:port],..." (myhosts.h)
  char szConnectedHost[272];  // "host:port" that accepted the connect; empty without one
  char szServerPort[256];
  bool bPortGiven = false;  // "Port" set by the host: else an option file may name the port
  char szClientCharset[31];
  int16_t iUnicodeConnection;  // 1: texts of this connection are UTF-8
  BOOL bEncrypt;
  BOOL bCompress;
  uint32_t ulBlobSize;
  pfCallBack pCallBack;
  TraceSink traceFile;  // TraceFile or ZELMYSQL_TRACE, opened by connect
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
  // The pool of the last pooled connect (kept after disconnect, for "PoolStatistics"); null
  // when the last connect was not pooled.
  SessionPool *pLastPool;
  // The handle is a session of pLastPool: disconnect gives it back.
  bool bPooled;
  PooledSession pooledSession;
  // Counts the sessions: a statement prepared on an earlier one is gone from the server.
  uint32_t uSession = 0;

  // ---- Replication (myrepl.cpp) ----
  // The driver object's position of written GTIDs, shared by its connections (a reference is
  // held); null for a connection made without a driver.
  void setReplicaPosition(ReplicaPosition *pPosition);
  // Before a statement: a reading session with ReplicaWaitTimeout waits until its replica has
  // applied the driver's writes (prefer-replica moves to the primary when it has not). 0, or 12
  // with the reason in *ppszError (text of this connection, valid until the next failure).
  SQLResult awaitWrites(const char **ppszError);
  // After a statement: a writing session with ReplicaWaitTimeout records its write's GTID.
  void noteWrites();
  // "primary" or "replica" for the connected host, read anew unless a stream holds the
  // connection; 4 without a handle.
  SQLResult serverRole(const char **ppszRole);

  ReplicaPosition *pReplicaPosition;
  ServerState serverState;      // of the connected host, when bServerStateKnown
  bool bServerStateKnown;
  bool bTracksGtid;             // the server reports each write's GTID to this session
  bool bInTransaction;          // between beginTransaction and commit or rollback
  uint64_t uWaitedGeneration;   // the driver position this session has waited for
  KeptLogin fallbackLogin;      // prefer-replica's login for the move to the primary
  // The replica's handle after prefer-replica moved to the primary, open until disconnect for
  // the results and prepared statements that still refer to it.
  MYSQL *pRetiredHandle;
  char szReplicaError[640];     // the last wait failure, for the commands' messages

 private:
  // One attempt: a new handle for one host and port, every option and setting applied, then
  // mysql_real_connect. On failure the handle stays for the error message.
  SQLResult openHandle(const char *pszHost, unsigned int uPort, const char *pszUser,
                       const char *pszPassword, const char *pszDatabase);
  // Before the handle closes: a streamed result still open is let go without reading on.
  void abandonStream();
  SQLResult sendStatement(const char *pszStatement);
  // StatementTimeout on the new session: the server's own bound on each statement; 12 with the
  // reason when the server has none.
  SQLResult applyStatementTimeout();
  // Returns iRc; a failure leaves a message: ownError when set, else the library's, else one of
  // ours when the library has none or there is no handle.
  SQLResult failed(SQLResult iRc);
  // The callback's part of sqlTrace.
  void sendTrace(const char *pszMessage, TRACECat eCategory);
  // A transaction step: both statements in order, the second only after the first succeeded;
  // 4 without a handle.
  SQLResult sendStatements(const char *pszFirst, const char *pszSecond);
  SQLResult setNarrowText(LONGP lValue, char *pszField, size_t uCapacity);
  SQLResult setQualifiedName(LONGP lValue);
  SQLResult getVendorProperty(unsigned short *pwzBuffer, short iMaxLen);
  // The host list in order (myhosts.cpp): the first host that accepts and passes the node
  // check stays connected; otherwise 12 with every host's failure in ownError.
  // eTarget is the TargetSession a host must suit (prefer-replica: a second pass takes a
  // primary when no replica suits).
  SQLResult connectHosts(const char *pszUser, const char *pszPassword, const char *pszDatabase,
                         int32_t eTarget);
  // Null when the node's state is one of uStates, else why not (perhaps in szWhy).
  const char *checkNodeState(unsigned uStates, char *szWhy, size_t uSize);
  // Pooling=1 (myconnpool.cpp). connectPooled hands out an idle session of the key's pool
  // that passes readyForReuse, else opens one through connectHosts in a free place, waiting
  // up to ConnectionTimeout for one (then 12).
  SQLResult connectPooled(const char *pszUser, const char *pszPassword, const char *pszDatabase);
  void makePoolKey(const char *pszUser, const char *pszPassword, const char *pszDatabase,
                   PoolKey *pKey) const;
  // pConnection, idle since the session says: pinged after a second, its character set and
  // InitCommand applied again, its node state checked; false when it cannot be used.
  bool readyForReuse(const PooledSession &session);
  // disconnect of a pooled session: reset and given back, or closed when it cannot be.
  void returnToPool(bool bStreamLeftOpen);
  // The connection goes while pooled: the session is closed, its place freed.
  void leavePool();
  // "Open=n;Idle=n;Waiting=n" of pLastPool; empty without one.
  SQLResult poolStatistics(char *pszValue, size_t uSize) const;
  // Replication (myrepl.cpp): what the server is; null, or why it could not be read.
  const char *readServerState(ServerState *pState, char *szWhy, size_t uSize);
  // Null when the server suits eTarget (its state kept in serverState), else why not.
  const char *checkTarget(int32_t eTarget, char *szWhy, size_t uSize);
  // After the host is chosen: tracking of the writes' GTIDs, the login prefer-replica keeps.
  SQLResult startReplicaSession(const char *pszUser, const char *pszPassword,
                                const char *pszDatabase);
  // prefer-replica after a wait ran out: the same login on a primary of the host list.
  SQLResult moveToPrimary();
  // One statement of the driver's own (the node state, the replication state, a wait), traced,
  // with its stored result; null on failure (the library's text says why). The caller checked
  // that mysql_store_result is bound.
  MYSQL_RES *runOwnQuery(const char *pszSQL);
  void freeOwnResult(MYSQL_RES *pResult);
  // Null unless encryption was asked for and the open session is not encrypted; else why.
  const char *unencrypted();
};

#endif
