// Client-library calls of the binary path that a real library never fails on demand: the
// failing client library (tests/fixtures/failclient) fails one of them once, as the library
// would, against the real server. Each failure must come to the host as a code with the
// library's reason, and the command and its connection must then run the statement again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "failclient.h"
#include "objenv.h"

namespace {

using objenv::Command;
using objenv::Cursor;
using objenv::TraceLog;

// The failing library's own functions, from the file the driver loads too.
void *FailSym(const char *name) {
  static void *lib = dlopen(ZEL_FAILCLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    ADD_FAILURE() << dlerror();
    return nullptr;
  }
  return dlsym(lib, name);
}

FailClientState *Fail() {
  static auto get = reinterpret_cast<FailClientState *(*)()>(FailSym("failclient_state"));
  return get ? get() : nullptr;
}

// The driver over the failing library, made once: one client library is bound per process.
SQLDriver *FailDriver() {
  static SQLDriver *drv = [] {
    SQLDriver *d = nullptr;
    EXPECT_EQ(objenv::NewDriver(ZEL_FAILCLIENT_LIBRARY, &d), 0);
    return d;
  }();
  return drv;
}

// 50 rows whose second value is longer than a streamed or cursor read's first buffer, so such
// a read grows it (mysql_stmt_fetch_column, then mysql_stmt_bind_result again).
const char kQuery[] = "SELECT seq, REPEAT('x', 10000) FROM seq_1_to_50";
constexpr int64_t kRows = 50;

struct Case {
  const char *name;
  const char *function;  // the call that fails
  int after;             // calls of it that go through first
  const char *settings;  // the connection string
  bool prepared;         // prepare and execute, else executeImmediate
  bool inFetch;          // the failure comes with a row, else with the execution
};

const Case kCases[] = {
    // Stored: the longest value of each column is asked for (STMT_ATTR_UPDATE_MAX_LENGTH).
    {"MaxLengthOneShot", "mysql_stmt_attr_set", 0, "", false, false},
    {"MaxLengthPrepared", "mysql_stmt_attr_set", 0, "", true, false},
    // The result's buffers bound once the columns are known.
    {"BindStored", "mysql_stmt_bind_result", 0, "", true, false},
    {"BindStreamed", "mysql_stmt_bind_result", 0, "ResultMode=Stream", false, false},
    // A value longer than its buffer: fetched again whole, then the grown buffers bound.
    {"FetchColumnStreamed", "mysql_stmt_fetch_column", 0, "ResultMode=Stream", true, true},
    {"RebindStreamed", "mysql_stmt_bind_result", 1, "ResultMode=Stream", false, true},
    {"FetchColumnCursor", "mysql_stmt_fetch_column", 0, "ResultMode=Cursor,FetchSize=3", true,
     true},
    {"RebindCursor", "mysql_stmt_bind_result", 1, "ResultMode=Cursor,FetchSize=3", true, true},
    {"CursorTypeOneShot", "mysql_stmt_attr_set", 0, "ResultMode=Cursor,FetchSize=3", false, false},
    {"CursorTypePrepared", "mysql_stmt_attr_set", 0, "ResultMode=Cursor,FetchSize=3", true, false},
    {"PrefetchRows", "mysql_stmt_attr_set", 1, "ResultMode=Cursor,FetchSize=3", true, false},
};

class LibraryCallFails : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Fail(), nullptr);
    ASSERT_NE(FailDriver(), nullptr);
  }

  void Check(const Case &c);

  // A connection over the failing library on the binary path, nothing armed.
  SQLResult Open(objenv::Connection &conn, const std::string &settings) {
    reinterpret_cast<void (*)()>(FailSym("failclient_reset"))();
    SQLResult rc = FailDriver()->getSQLConnection(&conn.p);
    if (rc != 0) return rc;
    if (!settings.empty()) {
      objenv::Wide text(settings);
      EXPECT_EQ(conn.p->setOption(eConnConnectionString, text.L()), 0);
    }
    EXPECT_EQ(conn.UsePath(objenv::Path::kBinary), 0);
    const auto &s = zeltest::server();
    return conn.ConnectTo(s.host, s.port, s.user, s.password, s.database);
  }

  static SQLResult Run(Command &cmd, const Case &c, Cursor &cur) {
    return c.prepared ? cmd.Execute(&cur) : cmd.Run(kQuery, &cur);
  }

  // The cursor's message, for a failure's explanation.
  static std::string Message(SQL5Cursor *cur) {
    unsigned short len = 0;
    if (cur->getErrorMessageLen(&len) != 0) return "<no message>";
    std::vector<unsigned short> text(len + 1u, 0);
    cur->getErrorMessage(text.data());
    return zeltest::utf8(text.data());
  }
  // A text value, of a TEXT column too (a server-side cursor's long values are).
  static std::string Text(SQL5Cursor *cur, unsigned short col) {
    BOOL isNull = 1;
    uint32_t size = 0;
    if (cur->getBlobSize(col, &size, &isNull) == 0) {
      std::string value(size, '\0');
      if (cur->getBlob(col, &value[0], &isNull, size) != 0) return "<getBlob failed>";
      return value;
    }
    if (cur->getColumnLength(col, &size) != 0) return "<getColumnLength failed>";
    std::string value(size + 1, '\0');
    if (cur->getString(col, &value[0], &isNull) != 0) return "<getString failed>";
    value.resize(std::strlen(value.c_str()));
    return value;
  }
  // Every row of the query, in order and whole.
  static void ReadAll(SQL5Cursor *cur) {
    for (int64_t row = 1; row <= kRows; ++row) {
      ASSERT_EQ(cur->next(), 0) << row;
      int64_t seq = -1;
      BOOL isNull = 1;
      ASSERT_EQ(cur->getInt64(1, &seq, &isNull), 0);
      EXPECT_EQ(seq, row);
      EXPECT_EQ(Text(cur, 2), std::string(10000, 'x')) << row << " " << Message(cur);
    }
    EXPECT_EQ(cur->next(), 10);
  }
};

void LibraryCallFails::Check(const Case &c) {
  SCOPED_TRACE(c.name);
  objenv::Connection conn;
  ASSERT_EQ(Open(conn, c.settings), 0);
  Command cmd(conn.p), other(conn.p);
  if (c.prepared) {
    ASSERT_EQ(cmd.Prepare(kQuery, 0), 0) << cmd.Error();
  }
  std::strcpy(Fail()->function, c.function);
  Fail()->after = c.after;

  Cursor cur;
  SQLResult rc = Run(cmd, c, cur);
  if (c.inFetch) {
    ASSERT_EQ(rc, 0) << cmd.Error();
    ASSERT_NE(cur.p, nullptr);
    // The first row already has the long value.
    rc = cur.p->next();
  }
  ASSERT_EQ(Fail()->failed, 1) << "the driver never called " << c.function;
  EXPECT_EQ(rc, 12);
  ASSERT_NE(Fail()->reason[0], 0);
  EXPECT_NE(cmd.Error().find(Fail()->reason), std::string::npos)
      << "\"" << cmd.Error() << "\" lacks the library's reason \"" << Fail()->reason << "\"";
  // A cursor that came with the failure has no row to give, however often it is asked.
  if (cur.p) {
    for (int i = 0; i < 3; ++i) EXPECT_NE(cur.p->next(), 0) << i;
  }
  // Another statement of the connection runs while that cursor is still held (or is refused
  // with 5, as while any streamed result is open), and runs after.
  for (int held = 1; held >= 0; --held) {
    SCOPED_TRACE(held ? "cursor held" : "cursor released");
    Cursor seven;
    rc = other.Run("SELECT seq FROM seq_7_to_7", &seven);
    if (held && rc == 5) {
      EXPECT_NE(other.Error(), "");
    } else {
      ASSERT_EQ(rc, 0) << other.Error();
      ASSERT_NE(seven.p, nullptr);
      ASSERT_EQ(seven.p->next(), 0) << other.Error();
      int64_t value = 0;
      BOOL isNull = 1;
      EXPECT_EQ(seven.p->getInt64(1, &value, &isNull), 0);
      EXPECT_EQ(value, 7);
    }
    cur.Reset();
  }

  // The same command runs the statement again, on the binary path, every row whole.
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(Run(cmd, c, cur), 0) << cmd.Error();
  ASSERT_NE(cur.p, nullptr);
  ReadAll(cur.p);
  cur.Reset();
  log.Remove(conn.p);
  EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), objenv::trace::kStmtFetch),
            log.texts.end());
}

// Nothing armed, the failing library reads as the real one, on the binary path.
TEST_F(LibraryCallFails, NoneArmedReadsAsTheRealLibrary) {
  for (const char *settings : {"", "ResultMode=Stream", "ResultMode=Cursor,FetchSize=3"}) {
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(settings) + (prepared ? " prepared" : " one-shot"));
      objenv::Connection conn;
      ASSERT_EQ(Open(conn, settings), 0);
      Command cmd(conn.p);
      const Case c{"", "", 0, settings, prepared, false};
      if (prepared) {
        ASSERT_EQ(cmd.Prepare(kQuery, 0), 0) << cmd.Error();
      }
      TraceLog log;
      log.Install(conn.p);
      Cursor cur;
      ASSERT_EQ(Run(cmd, c, cur), 0) << cmd.Error();
      ASSERT_NE(cur.p, nullptr);
      ReadAll(cur.p);
      cur.Reset();
      log.Remove(conn.p);
      EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), objenv::trace::kStmtFetch),
                log.texts.end());
    }
  }
}

// Each failure keeps the library's reason (not "failed without giving a reason"), a cursor
// handed out with it gives no rows (none read into unbound or freed buffers), and the
// connection goes on, with the rest of a streamed result dropped when it is released.
TEST_F(LibraryCallFails, ReportedAndTheConnectionGoesOn) {
  for (const Case &c : kCases) Check(c);
}

}  // namespace
