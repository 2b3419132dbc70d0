// The bound client library: the process-wide table of its functions, the binding itself, the
// client handles' opening and closing, and the trace texts announcing each call. Depends on the
// client library's mysql.h (types only; the library is bound at run time) and util's platform.h.
#ifndef ZEL_MYSQL_MYLIB_H
#define ZEL_MYSQL_MYLIB_H

#include <mysql.h>

#include <type_traits>

#include "mytrace.h"
#include "platform.h"
#include "zel/sqldriver.h"

// An entry of the table: the bound function, called as itself. While a trace file waits for the
// return of the call a trace message announced (TraceCallPending), the return is told to it, so
// the record carries the call's duration; otherwise the call costs one thread-local test more.
template <typename F>
struct ClientFn;
template <typename R, typename... A>
struct ClientFn<R (*)(A...)> {
  using Fn = R (*)(A...);
  Fn fn = nullptr;
  ClientFn() = default;
  ClientFn(Fn f) : fn(f) {}
  ClientFn &operator=(Fn f) {
    fn = f;
    return *this;
  }
  operator Fn() const { return fn; }
  R operator()(A... args) const {
    if (!TraceCallPending()) return fn(args...);
    if constexpr (std::is_void_v<R>) {
      fn(args...);
      TraceCallReturned();
    } else {
      R result = fn(args...);
      TraceCallReturned();
      return result;
    }
  }
};
// A function of variable arguments is called through the plain pointer, untimed.
template <typename R, typename... A>
struct ClientFn<R (*)(A..., ...)> {
  using Fn = R (*)(A..., ...);
  Fn fn = nullptr;
  ClientFn() = default;
  ClientFn(Fn f) : fn(f) {}
  ClientFn &operator=(Fn f) {
    fn = f;
    return *this;
  }
  operator Fn() const { return fn; }
};


// Written by a successful SQLInit of a library other than the bound one (a failed one leaves
// them as they were), read everywhere else; every call into the client library goes through
// these pointers. An optional function (mysql_next_result, mysql_store_result, mysql_options4,
// mysql_more_results, and mysql_use_result and mysql_errno, which only the streamed reading
// needs) may be null after a bind: callers check before calling and answer 22 or do without.

extern HMODULE hDLL;

extern ClientFn<decltype(&::mysql_affected_rows)> pmysql_affected_rows;
extern ClientFn<decltype(&::mysql_close)> pmysql_close;
extern ClientFn<decltype(&::mysql_error)> pmysql_error;
extern ClientFn<decltype(&::mysql_fetch_field)> pmysql_fetch_field;
extern ClientFn<decltype(&::mysql_fetch_lengths)> pmysql_fetch_lengths;
extern ClientFn<decltype(&::mysql_fetch_row)> pmysql_fetch_row;
extern ClientFn<decltype(&::mysql_field_count)> pmysql_field_count;
extern ClientFn<decltype(&::mysql_free_result)> pmysql_free_result;
extern ClientFn<decltype(&::mysql_get_client_info)> pmysql_get_client_info;
extern ClientFn<decltype(&::mysql_get_server_version)> pmysql_get_server_version;
extern ClientFn<decltype(&::mysql_init)> pmysql_init;
extern ClientFn<decltype(&::mysql_next_result)> pmysql_next_result;
extern ClientFn<decltype(&::mysql_options)> pmysql_options;
extern ClientFn<decltype(&::mysql_options4)> pmysql_options4;
extern ClientFn<decltype(&::mysql_more_results)> pmysql_more_results;
extern ClientFn<decltype(&::mysql_query)> pmysql_query;
extern ClientFn<decltype(&::mysql_real_connect)> pmysql_real_connect;
extern ClientFn<decltype(&::mysql_real_escape_string)> pmysql_real_escape_string;
extern ClientFn<decltype(&::mysql_real_query)> pmysql_real_query;
extern ClientFn<decltype(&::mysql_store_result)> pmysql_store_result;
extern ClientFn<decltype(&::mysql_use_result)> pmysql_use_result;
extern ClientFn<decltype(&::mysql_errno)> pmysql_errno;

// The prepared-statement functions, all optional: the binary path is only taken when every one
// but mariadb_stmt_execute_direct is bound (StmtFunctionsBound, mystmt.cpp).
extern ClientFn<decltype(&::mysql_stmt_attr_set)> pmysql_stmt_attr_set;
extern ClientFn<decltype(&::mysql_stmt_bind_param)> pmysql_stmt_bind_param;
extern ClientFn<decltype(&::mysql_stmt_bind_result)> pmysql_stmt_bind_result;
extern ClientFn<decltype(&::mysql_stmt_close)> pmysql_stmt_close;
extern ClientFn<decltype(&::mysql_stmt_errno)> pmysql_stmt_errno;
extern ClientFn<decltype(&::mysql_stmt_error)> pmysql_stmt_error;
extern ClientFn<decltype(&::mysql_stmt_execute)> pmysql_stmt_execute;
extern ClientFn<decltype(&::mysql_stmt_fetch)> pmysql_stmt_fetch;
extern ClientFn<decltype(&::mysql_stmt_fetch_column)> pmysql_stmt_fetch_column;
extern ClientFn<decltype(&::mysql_stmt_field_count)> pmysql_stmt_field_count;
extern ClientFn<decltype(&::mysql_stmt_free_result)> pmysql_stmt_free_result;
extern ClientFn<decltype(&::mysql_stmt_init)> pmysql_stmt_init;
extern ClientFn<decltype(&::mysql_stmt_more_results)> pmysql_stmt_more_results;
extern ClientFn<decltype(&::mysql_stmt_next_result)> pmysql_stmt_next_result;
extern ClientFn<decltype(&::mysql_stmt_param_count)> pmysql_stmt_param_count;
extern ClientFn<decltype(&::mysql_stmt_prepare)> pmysql_stmt_prepare;
extern ClientFn<decltype(&::mysql_stmt_result_metadata)> pmysql_stmt_result_metadata;
extern ClientFn<decltype(&::mysql_stmt_store_result)> pmysql_stmt_store_result;
extern ClientFn<decltype(&::mariadb_stmt_execute_direct)> pmariadb_stmt_execute_direct;
// Optional: reads the result the library lost track of on the binary path (mystmt.cpp).
extern ClientFn<decltype(&::mysql_read_query_result)> pmysql_read_query_result;
// Optional: bulk executions of a batch (mybatchstmt.cpp) need both.
extern ClientFn<decltype(&::mysql_stmt_affected_rows)> pmysql_stmt_affected_rows;
extern ClientFn<decltype(&::mariadb_get_infov)> pmariadb_get_infov;
// Optional: the character set a pooled session's handle reads and escapes by (myconnpool.cpp).
extern ClientFn<decltype(&::mysql_character_set_name)> pmysql_character_set_name;
// Optional: what pooled sessions need (myconnpool.cpp); Pooling=1 is refused without the first
// two, SET NAMES stands in for the third, and InitCommand alone is run again without the fourth.
extern ClientFn<decltype(&::mysql_reset_connection)> pmysql_reset_connection;
extern ClientFn<decltype(&::mysql_ping)> pmysql_ping;
extern ClientFn<decltype(&::mysql_set_character_set)> pmysql_set_character_set;
extern ClientFn<decltype(&::mysql_get_optionv)> pmysql_get_optionv;
// Optional: the SQLSTATE of the vendor property "SQLState" (mydiag.cpp), and the server's id of
// the connection in the trace file (mytrace.cpp).
extern ClientFn<decltype(&::mysql_sqlstate)> pmysql_sqlstate;
extern ClientFn<decltype(&::mysql_stmt_sqlstate)> pmysql_stmt_sqlstate;
extern ClientFn<decltype(&::mysql_thread_id)> pmysql_thread_id;
// Optional: the session-tracking answers a write's GTID comes in (myrepl.cpp).
extern ClientFn<decltype(&::mysql_session_track_get_first)> pmysql_session_track_get_first;
extern ClientFn<decltype(&::mysql_session_track_get_next)> pmysql_session_track_get_next;
// Optional: tells whether a session is encrypted; without it no encrypted connect is trusted.
extern ClientFn<decltype(&::mysql_get_ssl_cipher)> pmysql_get_ssl_cipher;
// Optional: ends a server-side cursor closed before its last row with one round trip.
extern ClientFn<decltype(&::mysql_stmt_reset)> pmysql_stmt_reset;
// Optional: a statement's state (STMT_ATTR_STATE), which the binary path asks after a failed
// direct execution (mystmt.cpp).
extern ClientFn<decltype(&::mysql_stmt_attr_get)> pmysql_stmt_attr_get;
// Optional: whether a streamed result's rows were read to their end (or their reading failed),
// and the cut of a connection closed while they were not (myrows.cpp). Without the first the
// command's own account of its stream stands in; without the second the rows are read to their
// end before the connection closes.
extern ClientFn<decltype(&::mysql_eof)> pmysql_eof;
extern ClientFn<decltype(&::mariadb_cancel)> pmariadb_cancel;

// Loads pszVendorLib, fills the table and checks the client version; 0 or 22.
// pszResFile is accepted and not used. Binds under a lock: the library already bound changes
// nothing, another library replaces it only while no client handle is open (else 22).
SQLResult SQLInit(char *pszVendorLib, char *pszResFile);
// mysql_init and mysql_close of the connections: an open handle keeps the table as it is.
MYSQL *OpenClientHandle();
void CloseClientHandle(MYSQL *pHandle);

// Whether a client version text belongs to a client series this layer speaks.
bool IsSupportedClientVersion(const char *pszVersion);

// What the handle's fields hold, through the library's public mariadb_get_infov: the character
// set it escapes by (null when the library cannot tell) and the server's status flags (0).
const MARIADB_CHARSET_INFO *HandleCharset(MYSQL *pHandle);
unsigned HandleServerStatus(MYSQL *pHandle);
// Reads past the rows of a result whose header mysql_read_query_result read but that neither
// mysql_use_result nor mysql_store_result takes (mystmt.cpp); false when it cannot. The only
// call that reaches inside the library's handle: no public call does this and keeps the
// session (mylib.cpp tells which were tried).
bool SkipUnreadResult(MYSQL *pHandle);
// Whether the connection reads texts as UTF-8 with every character (utf8 alone lacks the
// four-byte ones).
bool IsUtf8mb4(MYSQL *pHandle);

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
constexpr char kMsgPing[] = "MySQL - mysql_ping";
constexpr char kMsgResetConnection[] = "MySQL - mysql_reset_connection";
constexpr char kMsgSetCharacterSet[] = "MySQL - mysql_set_character_set";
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
constexpr char kMsgStmtReset[] = "MySQL - mysql_stmt_reset";
// ResultMode=Cursor, for a result that has no server-side cursor.
constexpr char kMsgCursorText[] =
    "MySQL - ResultMode=Cursor: read stored, as the statement runs as text (the server does not "
    "prepare it)";
constexpr char kMsgCursorCall[] =
    "MySQL - ResultMode=Cursor: read stored, as the statement calls a procedure";
constexpr char kMsgCursorNone[] =
    "MySQL - ResultMode=Cursor: read stored, as the server opened no cursor for the statement";

#endif
