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

#include "connstring.h"
#include "platform.h"
#include "zel/sqldriver.h"

// ---- The bound client library -------------------------------------------------------------
// Written by every successful SQLInit (a failed one leaves them as they were), read everywhere
// else; every call into the client library goes through these pointers. An optional function
// (mysql_next_result, mysql_store_result) may be null after a bind: callers check before
// calling and answer 22.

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
extern decltype(&::mysql_query) pmysql_query;
extern decltype(&::mysql_real_connect) pmysql_real_connect;
extern decltype(&::mysql_real_escape_string) pmysql_real_escape_string;
extern decltype(&::mysql_real_query) pmysql_real_query;
extern decltype(&::mysql_store_result) pmysql_store_result;

// Loads pszVendorLib, fills the table and checks the client version; 0 or 22.
// pszResFile is accepted and not used.
SQLResult SQLInit(char *pszVendorLib, char *pszResFile);

// Whether a client version text belongs to a client series this layer speaks.
bool IsSupportedClientVersion(const char *pszVersion);

class MYSQLCommand;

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
  // Does not close an open handle: owners disconnect first.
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
  char szHostName[256];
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

 private:
  SQLResult sendStatement(const char *pszStatement);
  SQLResult setNarrowText(LONGP lValue, char *pszField, size_t uCapacity);
  SQLResult setQualifiedName(LONGP lValue);
  SQLResult getVendorProperty(unsigned short *pwzBuffer, short iMaxLen);
};

// ---- Commands and cursors -----------------------------------------------------------------
// MYSQLCommand, MYSQLCursor and Column.

#endif
