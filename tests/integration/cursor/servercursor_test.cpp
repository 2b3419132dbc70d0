// Server-side cursors (ResultMode=Cursor with FetchSize): rows come FetchSize at a time while
// other statements run on the same connection, an early close ends the cursor without reading
// on, statements that cannot have a cursor are read stored and the trace says so, and the
// settings are checked at connect.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cursorenv.h"

namespace curtest {
namespace {

// The starting values are chosen to fail: if getInt64 returned 0 but wrote nothing, isNull would
// still be 1 and the check below would report it. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value, so after a failure the caller goes on with whatever v
// holds.
int64_t Int(SQL5Cursor *cur, unsigned short col) {
  int64_t v = -1;
  BOOL isNull = 1;
  EXPECT_EQ(cur->getInt64(col, &v, &isNull), 0);
  EXPECT_EQ(isNull, 0);
  return v;
}

// Compares whole trace texts, so a text that merely contains the call's name is not counted;
// HasPart is the one for fragments.
size_t Count(const std::vector<std::string> &texts, const std::string &text) {
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

bool HasPart(const std::vector<std::string> &texts, const std::string &part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) {
    return t.find(part) != std::string::npos;
  });
}

class ServerCursor : public ::testing::TestWithParam<Profile> {
 protected:
  // MultiStatements=1 lets the server accept two statements in one text once that text is sent
  // unprepared, which the stored-reading test relies on. A failed ASSERT here keeps the test body
  // from running.
  void SetUp() override { ASSERT_EQ(conn.Connect(GetParam(), "MultiStatements=1"), 0); }
  Connection conn;
};

TEST_P(ServerCursor, OtherStatementsRunBetweenFetches) {
  const std::string table = Unique("curmix");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE TABLE " + table + " (a INT)");
  Command reader(conn.p);
  Cursor cur;
  TraceLog log;
  // Installed before the execution and removed after ten rows, so a store made either by the
  // execution or by the first fetches would be in the log.
  log.Install(conn.p);
  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_1000", &cur), 0) << reader.Error();
  ASSERT_NE(cur.p, nullptr);
  for (int64_t row = 1; row <= 10; ++row) {
    ASSERT_EQ(cur.p->next(), 0);
    ASSERT_EQ(Int(cur.p, 1), row);
  }
  log.Remove(conn.p);
  // Nothing was stored: the rows come with the fetches.
  EXPECT_EQ(Count(log.texts, kStmtStoreResult), 0u);

  Command other(conn.p), prepared(conn.p);
  ASSERT_EQ(prepared.Prepare("SELECT seq FROM seq_1_to_5", 0), 0);
  ULONGP id = 0;
  for (int64_t row = 11; row <= 1000; ++row) {
    ASSERT_EQ(cur.p->next(), 0) << row;
    ASSERT_EQ(Int(cur.p, 1), row);
    // The block below runs at rows 250, 500, 750 and 1000. The last pass comes when every row has
    // been read but next has not yet reported the end.
    if (row % 250 != 0) continue;
    SCOPED_TRACE(row);
    // A statement, a second cursor read whole, a transaction: each between two fetches.
    Cursor small;
    ASSERT_EQ(other.Run("SELECT " + std::to_string(row), &small), 0) << other.Error();
    ASSERT_EQ(small.p->next(), 0);
    // Releases the first result so that the same variable can take the prepared statement's cursor
    // further down.
    small.Reset();
    ASSERT_EQ(conn.p->beginTransaction(id), 0);
    other.Ok("INSERT INTO " + table + " VALUES (" + std::to_string(row) + ")");
    // The commit happens with the outer cursor still open; the row checks of the following passes
    // show that it lost or repeated nothing.
    ASSERT_EQ(conn.p->commit(id), 0);
    ASSERT_EQ(prepared.Execute(&small), 0) << prepared.Error();
    for (int64_t n = 1; n <= 5; ++n) {
      ASSERT_EQ(small.p->next(), 0);
      EXPECT_EQ(Int(small.p, 1), n);
    }
    EXPECT_EQ(small.p->next(), 10);
  }
  EXPECT_EQ(cur.p->next(), 10);
  // Asking again after the end must give 10 again, not an error or another row.
  EXPECT_EQ(cur.p->next(), 10);
  int32_t rows = 0;
  EXPECT_EQ(reader.p->getRowsAffected(&rows), 0);
  cur.Reset();
  Cursor count;
  ASSERT_EQ(other.Run("SELECT COUNT(*) FROM " + table, &count), 0);
  ASSERT_EQ(count.p->next(), 0);
  // One row was inserted and committed at each of the four stops, hence 4.
  EXPECT_EQ(Int(count.p, 1), 4);
  count.Reset();
  setup.Ok("DROP TABLE " + table);
}

TEST_P(ServerCursor, AnEarlyCloseReadsNoFurther) {
  Command reader(conn.p);
  Cursor cur;
  // 200000 rows of over 100 bytes each leave plenty unread after the first one, so a close that
  // read on would have to fetch.
  ASSERT_EQ(reader.Run("SELECT seq, REPEAT('x', 100) FROM seq_1_to_200000", &cur), 0)
      << reader.Error();
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Int(cur.p, 1), 1);
  TraceLog log;
  // Installed only after the first row is read, so the log holds just the calls that closing
  // makes.
  log.Install(conn.p);
  cur.Reset();
  log.Remove(conn.p);
  EXPECT_EQ(Count(log.texts, kStmtFetch), 0u) << "closing fetched rows";
  // The statement is through on the server: the same command and others go on.
  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_3", &cur), 0) << reader.Error();
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Int(cur.p, 1), 1);
  cur.Reset();
  Command other(conn.p);
  Cursor second;
  ASSERT_EQ(other.Run("SELECT seq FROM seq_5_to_6", &second), 0) << other.Error();
  ASSERT_EQ(second.p->next(), 0);
  EXPECT_EQ(Int(second.p, 1), 5);
}

TEST_P(ServerCursor, WhatCannotHaveACursorIsReadStoredAndTraced) {
  const std::string proc = Unique("cur_proc");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE PROCEDURE " + proc + "() SELECT seq FROM seq_1_to_4");
  struct Case {
    const char *name;
    std::string sql;
    // The value expected in the first row. For the two-statement text it is 2, which also tells
    // the results apart: the second statement would give 1.
    int64_t first;
  } const cases[] = {
      {"a procedure call", "CALL " + proc + "()", 1},
      {"a text the server will not prepare", "SELECT seq FROM seq_2_to_3; SELECT 1", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new command for each case, so nothing prepared or reported by the previous one carries
    // over.
    Command cmd(conn.p);
    Cursor cur;
    TraceLog log;
    log.Install(conn.p);
    ASSERT_EQ(cmd.Run(c.sql, &cur), 0) << cmd.Error();
    log.Remove(conn.p);
    EXPECT_TRUE(HasPart(log.texts, "read stored")) << "no trace says why";
    ASSERT_NE(cur.p, nullptr);
    ASSERT_EQ(cur.p->next(), 0);
    EXPECT_EQ(Int(cur.p, 1), c.first);
  }
  setup.Ok("DROP PROCEDURE " + proc);
}

// Each TEST_P above runs once per profile, with the profile's name as suffix; GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Connections, ServerCursor, ::testing::ValuesIn(CursorProfiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

std::string ConnectionError(SQLConnection *conn) {
  unsigned short len = 0;
  if (conn->getErrorMessageLen(&len) != 0) return "<no message>";
  // One unit more than the reported length, for the terminator. Filling with 0xFFFF rather than
  // zeros means the terminator has to be written by getErrorMessage itself.
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  conn->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
}

// The settings of cursors and time-outs: what is refused at connect, and why.
TEST(ResultSettings, BadValuesAreRefusedAtConnect) {
  struct Case {
    const char *settings;
    bool binary;
    const char *message;  // a part of it; nullptr: the connect succeeds
  } const cases[] = {
      {"ResultMode=Cursor", false, "prepare sql"},
      {"ResultMode=Cursor", true, nullptr},
      {"ResultMode=Cursor,FetchSize=1", true, nullptr},
      {"ResultMode=Cursor,FetchSize=0", true, "FetchSize"},
      {"ResultMode=Cursor,FetchSize=-3", true, "FetchSize"},
      {"ResultMode=Cursor,FetchSize=ten", true, "FetchSize"},
      {"FetchSize=10", false, nullptr},
      {"StatementTimeout=0", false, nullptr},
      {"StatementTimeout=2.25", false, nullptr},
      {"StatementTimeout=.5", true, nullptr},
      {"StatementTimeout=-1", false, "StatementTimeout"},
      {"StatementTimeout=1.2.3", false, "StatementTimeout"},
      {"StatementTimeout=soon", false, "StatementTimeout"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    Connection conn;
    SQLResult rc = conn.Open("", "", c.settings, c.binary ? objenv::Path::kBinary
                                                          : objenv::Path::kText);
    // With no message expected the connect must succeed; the driver's own error text is printed if
    // it does not.
    if (!c.message) {
      EXPECT_EQ(rc, 0) << ConnectionError(conn.p);
      continue;
    }
    // A refused setting gives 9, and the message is read from the same connection object although
    // it never connected.
    EXPECT_EQ(rc, 9);
    EXPECT_NE(ConnectionError(conn.p).find(c.message), std::string::npos)
        << ConnectionError(conn.p);
  }
}

}  // namespace
}  // namespace curtest
