// What the parameter tests share: the built driver reached with dlopen, owning wrappers of
// connection, command and cursor with parameter setters, a trace recorder, and a database of
// this test process for procedures whose names the examples fix.
// Depends on zel/sqldriver.h and the test environment.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "testenv.h"
#include "zel/sqldriver.h"

namespace partest {

// UTF-16 text that lives as long as the object.
struct Wide {
  explicit Wide(const std::string &utf8) : s(zeltest::u16(utf8)) {}
  unsigned short *W() { return reinterpret_cast<unsigned short *>(&s[0]); }
  LONGP L() { return reinterpret_cast<LONGP>(W()); }
  std::u16string s;
};

SQLDriver *Driver();

// A database of this process (created on first use, dropped at exit), for objects whose names
// the tests cannot make unique.
const std::string &OwnDatabase();

struct Connection {
  SQLConnection *p = nullptr;
  Connection() = default;
  Connection(const Connection &) = delete;
  ~Connection();
  // On the shared server. charset "" sets none (ANSI texts, latin1); "utf8" makes the connection
  // a Unicode one. database "" is the server's test database.
  SQLResult Connect(const std::string &charset, const std::string &database = "");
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

// Records every trace message of a connection.
struct TraceLog {
  std::vector<std::string> texts;
  void Install(SQLConnection *conn);
  void Remove(SQLConnection *conn);
  // The statement texts: each message that came right before "MySQL - mysql_real_query".
  std::vector<std::string> Statements() const;
};

struct Command {
  SQLCommand *p = nullptr;
  explicit Command(SQLConnection *conn);
  Command(const Command &) = delete;
  ~Command();
  // executeImmediate of UTF-8 text.
  SQLResult Run(const std::string &sql, Cursor *cur = nullptr);
  // Runs sql and fails the test unless it returns 0.
  void Ok(const std::string &sql);
  SQLResult Prepare(const std::string &sql, unsigned short count);
  SQLResult Execute(Cursor *cur = nullptr);
  std::string Error();

  // setParameter with the caller's buffer.
  SQLResult Set(unsigned short n, unsigned short type, const void *value, uint32_t length,
                STMTParamType dir = paramIN, unsigned short sub = 0, int32_t precision = 0,
                int32_t scale = 0) {
    return p->setParameter(n, 0, dir, type, sub, precision, scale, length,
                           const_cast<void *>(value), 0);
  }
  SQLResult SetNull(unsigned short n, unsigned short type, STMTParamType dir = paramIN) {
    static int64_t zero[8] = {};
    return p->setParameter(n, 0, dir, type, 0, 0, 0, sizeof zero, zero, 1);
  }
  SQLResult SetInt(unsigned short n, int32_t v, STMTParamType dir = paramIN) {
    return Set(n, ltINT32, &v, sizeof v, dir);
  }
  SQLResult SetText(unsigned short n, const std::string &s, STMTParamType dir = paramIN) {
    return Set(n, ltSTRING, s.c_str(), static_cast<uint32_t>(s.size() + 1), dir);
  }
  SQLResult SetBytes(unsigned short n, const std::string &b, unsigned short type = ltBLOB) {
    return Set(n, type, b.data(), static_cast<uint32_t>(b.size()));
  }
};

// The current row's value of a column as bytes: getBlob for ltBLOB, UTF-8 of wide text, the
// decimal text of integers, else the narrow text.
std::string Bytes(SQL5Cursor *cur, unsigned short column, bool *isNull = nullptr);

// A name unique to this test process.
std::string Unique(const std::string &prefix);

}  // namespace partest
