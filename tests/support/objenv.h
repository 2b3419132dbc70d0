// What the integration tests over the driver object interface share: the built driver library
// reached only by dlopen, owning wrappers of connection, command and cursor, a recorder of trace
// texts, and the real client library bound by name for looking at the server on its own.
// Depends on zel/sqldriver.h, the client header (types only), GoogleTest and testenv.h.
#pragma once

#include <mysql.h>

#include <ostream>
#include <string>
#include <vector>

#include "testenv.h"
#include "zel/sqldriver.h"

namespace objenv {

// The trace texts that announce the client-library calls, as the tests expect to read them.
namespace trace {
inline const std::string kAffectedRows = "MySQL - mysql_affected_rows";
inline const std::string kClose = "MySQL - mysql_close";
inline const std::string kError = "MySQL - mysql_error";
inline const std::string kEscape = "MySQL - mysql_escape_string";
inline const std::string kFetchField = "MySQL - mysql_fetch_field";
inline const std::string kFetchLengths = "MySQL - mysql_fetch_lengths";
inline const std::string kFetchRow = "MySQL - mysql_fetch_row";
inline const std::string kFieldCount = "MySQL - mysql_field_count";
inline const std::string kFreeResult = "MySQL - mysql_free_result";
inline const std::string kInit = "MySQL - mysql_init";
inline const std::string kRealConnect = "MySQL - mysql_real_connect";
inline const std::string kRealQuery = "MySQL - mysql_real_query";
inline const std::string kStoreResult = "MySQL - mysql_store_result";
inline const std::string kUseResult = "MySQL - mysql_use_result";
inline const std::string kStmtClose = "MySQL - mysql_stmt_close";
inline const std::string kStmtExecute = "MySQL - mysql_stmt_execute";
inline const std::string kStmtExecuteDirect = "MySQL - mariadb_stmt_execute_direct";
inline const std::string kStmtFetch = "MySQL - mysql_stmt_fetch";
inline const std::string kStmtInit = "MySQL - mysql_stmt_init";
inline const std::string kStmtPrepare = "MySQL - mysql_stmt_prepare";
inline const std::string kStmtStoreResult = "MySQL - mysql_stmt_store_result";
}  // namespace trace

// How the driver runs statements: on the text protocol, or prepared on the binary one (the
// connection option eConnPrepareSQL).
enum class Path { kText, kBinary };
inline constexpr Path kPaths[] = {Path::kText, Path::kBinary};
inline const char *PathName(Path path) { return path == Path::kBinary ? "Binary" : "Text"; }
inline void PrintTo(Path path, std::ostream *os) { *os << PathName(path); }

// A named way of connecting that a table of cases runs under: the character-set side, the
// connection-string settings that choose how results are read, and the statement path. Tables
// that must hold in every mode take it as their parameter; a new mode is one more field and
// more rows of Profiles().
struct Profile {
  const char *name;      // the test-name suffix
  bool unicode;          // a Unicode character set, else none (ANSI texts)
  bool streamed;         // ResultMode=Stream
  bool binary = false;   // "prepare sql": the binary protocol
  bool cursor = false;   // ResultMode=Cursor (server-side cursors, three rows a fetch)
  // The connection-string text of the profile; "" for none.
  std::string Settings() const {
    return cursor ? "ResultMode=Cursor,FetchSize=3" : streamed ? "ResultMode=Stream" : "";
  }
  Path path() const { return binary ? Path::kBinary : Path::kText; }
};

// GoogleTest names a profile by its name.
inline void PrintTo(const Profile &profile, std::ostream *os) { *os << profile.name; }

// Ansi and Unicode, each with stored and with streamed results, on the text and on the binary
// path.
const std::vector<Profile> &Profiles();
// Ansi and Unicode with server-side cursors (the binary path, ResultMode=Cursor).
const std::vector<Profile> &CursorProfiles();

// UTF-16 text from UTF-8 that lives as long as the object; W() hands it to the interface.
struct Wide {
  explicit Wide(const std::string &utf8) : s(zeltest::u16(utf8)) {}
  unsigned short *W() { return reinterpret_cast<unsigned short *>(&s[0]); }
  LONGP L() { return reinterpret_cast<LONGP>(W()); }
  std::u16string s;
};

// The entry function of the built driver library; null, with a test failure, when it cannot be
// loaded.
TGetSQLDriver Entry();

// A driver over clientLibrary that declared "3.0"; the first code that is not 0, else 0.
SQLResult NewDriver(const std::string &clientLibrary, SQLDriver **ppDriver);

// The process-wide driver over the real client library, made on first use.
SQLDriver *SharedDriver();

struct Connection {
  SQLConnection *p = nullptr;
  Connection() = default;
  Connection(const Connection &) = delete;
  ~Connection();  // disconnects and releases
  // Sets host and port, then connects p.
  SQLResult ConnectTo(const std::string &host, unsigned port, const std::string &user,
                      const std::string &password, const std::string &database);
  // A connection of the shared driver to the shared server. charset "" sets none (ANSI texts,
  // latin1); database "" is the server's test database; settings "" sets no connection string.
  SQLResult Open(const std::string &charset, const std::string &database = "",
                 const std::string &settings = "", Path path = Path::kText);
  // Open with the profile's settings and its statement path (chosen before the connect, as
  // ResultMode=Cursor needs it), and extra settings joined to the profile's.
  SQLResult Open(const std::string &charset, const std::string &database,
                 const Profile &profile, const std::string &extra = "") {
    std::string settings = profile.Settings();
    if (!extra.empty()) settings += (settings.empty() ? "" : ",") + extra;
    return Open(charset, database, settings, profile.path());
  }
  // Commands made from now on take this path.
  SQLResult UsePath(Path path) {
    return p->setOption(eConnPrepareSQL, path == Path::kBinary ? 1 : 0);
  }
};

struct Cursor {
  SQL5Cursor *p = nullptr;
  Cursor() = default;
  Cursor(const Cursor &) = delete;
  ~Cursor() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  SQLCursor **Out() {
    Reset();
    return reinterpret_cast<SQLCursor **>(&p);
  }
};

struct Command {
  SQLCommand *p = nullptr;
  explicit Command(SQLConnection *conn);
  Command(const Command &) = delete;
  ~Command();  // closes and releases
  // executeImmediate of UTF-8 text; a cursor when the statement has rows and cur is given.
  SQLResult Run(const std::string &sql, Cursor *cur = nullptr);
  SQLResult Prepare(const std::string &sql, unsigned short count);
  SQLResult Execute(Cursor *cur = nullptr);
  // The command's error message through the two-call protocol.
  std::string Error();
};

// Records the text of every trace message of a connection.
struct TraceLog {
  std::vector<std::string> texts;
  void Install(SQLConnection *conn);  // starts an empty record
  void Remove(SQLConnection *conn);
  // The statement texts: each message that came right before "MySQL - mysql_real_query",
  // "MySQL - mysql_stmt_execute" or "MySQL - mariadb_stmt_execute_direct".
  std::vector<std::string> Statements() const;
};

// The real client library, bound once by name.
struct Client {
  static const Client &Get();
  decltype(&::mysql_init) init;
  decltype(&::mysql_options) options;
  decltype(&::mysql_real_connect) real_connect;
  decltype(&::mysql_close) close;
  decltype(&::mysql_query) query;
  decltype(&::mysql_real_query) real_query;
  decltype(&::mysql_store_result) store_result;
  decltype(&::mysql_num_fields) num_fields;
  decltype(&::mysql_fetch_row) fetch_row;
  decltype(&::mysql_fetch_lengths) fetch_lengths;
  decltype(&::mysql_free_result) free_result;
  decltype(&::mysql_error) error;
  decltype(&::mysql_real_escape_string) real_escape_string;
  decltype(&::mysql_get_option) get_option;
  decltype(&::mysql_character_set_name) character_set_name;
  decltype(&::mysql_get_server_version) get_server_version;
  decltype(&::mysql_thread_id) thread_id;
  decltype(&::mysql_get_parameters) get_parameters;
};

// First value of the first row of sql on the handle, through the real client library; "ERROR: ..."
// when it fails, "NULL" for SQL NULL, "" when there is no row.
std::string QueryValue(MYSQL *handle, const std::string &sql);

// A name unique to this test process, for objects that cannot be temporary.
std::string Unique(const std::string &prefix);

}  // namespace objenv
