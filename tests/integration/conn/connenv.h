// What the connection tests share: the driver library reached with dlopen and its entry
// function, owning wrappers of driver and connection, a recorder for trace messages, and the
// client library itself for checking on the server what a connection's native handle did.
// Depends on zel/sqldriver.h, the client header and the test environment.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "testenv.h"
#include "zel/sqldriver.h"

namespace conntest {

// Wide text that lives as long as the object; W() hands it to the interface.
struct Wide {
  explicit Wide(const std::string &text) : s(zeltest::u16(text)) {}
  unsigned short *W() { return reinterpret_cast<unsigned short *>(&s[0]); }
  LONGP L() { return reinterpret_cast<LONGP>(W()); }
  std::u16string s;
};

std::string Narrow(const unsigned short *text);

// The entry function of the built driver library.
TGetSQLDriver Entry();

struct Driver {
  SQLDriver *p = nullptr;
  Driver() = default;
  Driver(const Driver &) = delete;
  ~Driver() {
    if (p) p->Release();
  }
};

struct Connection {
  SQLConnection *p = nullptr;
  Connection() = default;
  Connection(const Connection &) = delete;
  ~Connection() {
    if (p) {
      p->disconnect();
      p->Release();
    }
  }
  // Sets host and port of the shared server (or the given ones) and connects.
  SQLResult Connect(const std::string &user, const std::string &password);
  SQLResult ConnectTo(const std::string &host, unsigned port, const std::string &user,
                      const std::string &password, const std::string &database);
  MYSQL *Handle();
  // The connection's error message through the two-call protocol.
  std::string ErrorMessage();
};

// A driver over clientLibrary that declared "3.0"; fails the test when it cannot be made.
void MakeDriver(Driver &drv, const std::string &clientLibrary = zeltest::clientLibrary());
void MakeConnection(Driver &drv, Connection &conn);

// Records every trace message; install with Install(), the context is handed back unchanged.
struct TraceRecord {
  std::string text;
  int32_t category;
  LONGP context;
  uint16_t totalLen;
};
struct TraceLog {
  TraceLog() = default;
  TraceLog(const TraceLog &) = delete;
  ~TraceLog();  // messages after this go nowhere
  std::vector<TraceRecord> records;
  CBRType answer = cbrCONTINUE;
  void Install(SQLConnection *conn, LONGP context);
  std::vector<std::string> Texts() const;
  void Clear() { records.clear(); }
};

// The real client library, for looking at what the driver's handle did.
struct Client {
  static const Client &Get();
  MYSQL *(*init)(MYSQL *);
  MYSQL *(*real_connect)(MYSQL *, const char *, const char *, const char *, const char *,
                         unsigned, const char *, unsigned long);
  void (*close)(MYSQL *);
  int (*query)(MYSQL *, const char *);
  MYSQL_RES *(*store_result)(MYSQL *);
  MYSQL_ROW (*fetch_row)(MYSQL_RES *);
  unsigned long *(*fetch_lengths)(MYSQL_RES *);
  void (*free_result)(MYSQL_RES *);
  const char *(*error)(MYSQL *);
  unsigned long (*real_escape_string)(MYSQL *, char *, const char *, unsigned long);
  int (*get_option)(MYSQL *, enum mysql_option, void *);
  const char *(*character_set_name)(MYSQL *);
  unsigned long (*get_server_version)(MYSQL *);
  unsigned long (*thread_id)(MYSQL *);
};

// First value of the first row of sql on the handle; "ERROR: ..." when it fails, "NULL" for
// SQL NULL, "" when there is no row.
std::string QueryValue(MYSQL *handle, const std::string &sql);
// Runs a statement without result on a connection of its own (for KILL and set-up).
std::string AdminExec(const std::string &sql);

}  // namespace conntest
