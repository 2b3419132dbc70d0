// What the command and cursor tests share: the built driver reached with dlopen, owning
// wrappers of connection, command and cursor, a trace recorder, and the real client library on a
// connection of its own, for reading the server's own text of a value.
// Depends on zel/sqldriver.h, the client header and the test environment.
#pragma once

#include <mysql.h>

#include <optional>
#include <string>
#include <vector>

#include "testenv.h"
#include "zel/sqldriver.h"

namespace curtest {

// UTF-16 text that lives as long as the object.
struct Wide {
  explicit Wide(const std::string &utf8) : s(zeltest::u16(utf8)) {}
  unsigned short *W() { return reinterpret_cast<unsigned short *>(&s[0]); }
  LONGP L() { return reinterpret_cast<LONGP>(W()); }
  std::u16string s;
};

// The process-wide driver over the real client library, with "3.0" declared.
SQLDriver *Driver();

struct Connection {
  SQLConnection *p = nullptr;
  bool unicode = false;
  Connection() = default;
  Connection(const Connection &) = delete;
  ~Connection();
  // On the shared server; unicode sets the character set utf8mb4 first, else none (ANSI).
  SQLResult Connect(bool bUnicode);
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
  ~Command();
  // executeImmediate of UTF-8 text; a cursor when the statement has rows and cur is given.
  SQLResult Run(const std::string &sql, Cursor *cur = nullptr);
  // Runs sql and fails the test unless it returns 0 without rows.
  void Ok(const std::string &sql);
  // The command's error message through the two-call protocol.
  std::string Error();
};

// Records every trace message of a connection.
struct TraceLog {
  std::vector<std::string> texts;
  void Install(SQLConnection *conn);
  void Remove(SQLConnection *conn);
};

// A connection of the real client library with the character set the driver's connection uses.
struct Raw {
  explicit Raw(bool bUnicode);
  ~Raw();
  // The rows of a query as the server's text (nullopt for NULL), byte for byte.
  std::vector<std::vector<std::optional<std::string>>> Rows(const std::string &sql);
  MYSQL *m = nullptr;
};

// A name unique to this test process, for objects that cannot be temporary.
std::string Unique(const std::string &prefix);

}  // namespace curtest
