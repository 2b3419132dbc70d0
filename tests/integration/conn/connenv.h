// What the connection tests add to the shared object-interface helpers: owning wrappers of a
// driver over any client library and of a connection to any server, a recorder of whole trace
// records with the answer to give, and queries over the real client library on the driver's
// native handle or a connection of its own.
// Depends on objenv.h (the test support), zel/sqldriver.h and the client header.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "objenv.h"

namespace conntest {

using namespace objenv::trace;
using objenv::Client;
using objenv::Entry;
using objenv::Wide;

std::string Narrow(const unsigned short *text);

struct Driver {
  SQLDriver *p = nullptr;
  Driver() = default;
  Driver(const Driver &) = delete;
  ~Driver() {
    if (p) p->Release();
  }
};

struct Connection : objenv::Connection {
  // Sets host and port of the shared server and connects.
  SQLResult Connect(const std::string &user, const std::string &password);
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

using objenv::QueryValue;
// Runs a statement without result on a connection of its own (for KILL and set-up).
std::string AdminExec(const std::string &sql);

}  // namespace conntest
