// Every result of one execution through getNextCursor: several statements in one text (with
// rows, without, with a failure in the middle), procedure calls with several result sets and
// output values, moving on before a result's end; then statement time-outs, a streamed reader
// whose connection closes, a prepared statement over a new session and over a changed table.
// Under every connection profile, server-side cursors included.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cursorenv.h"

namespace curtest {
namespace {

std::vector<Profile> AllProfiles() {
  std::vector<Profile> all = Profiles();
  for (const Profile &p : CursorProfiles()) all.push_back(p);
  return all;
}

// A value as text, read with the getter its logical type names.
std::string Text(SQL5Cursor *cur, unsigned short col) {
  unsigned short type = 0, sub = 0;
  if (cur->getColumnType(col, &type, &sub) != 0) return "<type?>";
  BOOL isNull = 0;
  switch (type) {
    case ltSTRING: {
      char buf[512] = {0};
      if (cur->getString(col, buf, &isNull) != 0) return "<string?>";
      return isNull ? "NULL" : buf;
    }
    case ltWIDESTRING: {
      unsigned short buf[512] = {0};
      if (cur->getWideString(col, buf, &isNull) != 0) return "<wide?>";
      return isNull ? "NULL" : zeltest::utf8(buf);
    }
    case ltINT64: {
      int64_t v = 0;
      if (cur->getInt64(col, &v, &isNull) != 0) return "<int64?>";
      return isNull ? "NULL" : std::to_string(v);
    }
    case ltINT32: {
      int32_t v = 0;
      if (cur->getLong(col, &v, &isNull) != 0) return "<int32?>";
      return isNull ? "NULL" : std::to_string(v);
    }
    default:
      return "<type " + std::to_string(type) + ">";
  }
}

// All rows of a cursor: values joined by ",", rows by "|".
std::string Rows(SQL5Cursor *cur) {
  unsigned short columns = 0;
  EXPECT_EQ(cur->getColumnCount(&columns), 0);
  std::string out;
  for (int row = 0; row < 10000; ++row) {
    SQLResult rc = cur->next();
    if (rc == 10) break;
    if (rc != 0) return out + "<next " + std::to_string(rc) + ">";
    if (row) out += "|";
    for (unsigned short c = 1; c <= columns; ++c) out += (c > 1 ? "," : "") + Text(cur, c);
  }
  return out;
}

// What getNextCursor and getRowsAffected say of each result, from the one execute gave:
// "rows a,b|c,d", "count N" for a result without rows, "error <message>", and "end" once none
// is left.
std::vector<std::string> Walk(Command &cmd, SQLResult rc, Cursor &first) {
  std::vector<std::string> steps;
  auto step = [&](SQLResult code, Cursor &cur) {
    if (code != 0) {
      steps.push_back("error " + cmd.Error());
      return true;
    }
    if (cur.p) {
      steps.push_back("rows " + Rows(cur.p));
      return true;
    }
    int32_t count = 7777;
    EXPECT_EQ(cmd.p->getRowsAffected(&count), 0);
    if (count == -1) {
      steps.push_back("end");
      return false;
    }
    steps.push_back("count " + std::to_string(count));
    return true;
  };
  if (!step(rc, first)) return steps;
  for (int i = 0; i < 20; ++i) {
    Cursor next;
    if (!step(cmd.p->getNextCursor(next.Out()), next)) break;
  }
  return steps;
}

class Results : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(GetParam(), "MultiStatements=1"), 0) << GetParam().name;
  }
  std::string Value(const std::string &sql) {
    Command cmd(conn.p);
    Cursor cur;
    SQLResult rc = cmd.Run(sql, &cur);
    if (rc != 0) return "error " + cmd.Error();
    return cur.p ? Rows(cur.p) : "no rows";
  }
  Connection conn;
};

TEST_P(Results, EveryResultOfSeveralStatementsInOrder) {
  const std::string table = Unique("mres");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE TABLE " + table + " (id INT PRIMARY KEY)");
  struct Case {
    const char *name;
    std::string sql;
    std::vector<std::string> steps;
  } const cases[] = {
      {"two result sets", "SELECT 'a' AS x; SELECT 'b' AS y, 'c' AS z",
       {"rows a", "rows b,c", "end"}},
      {"without rows first",
       "DELETE FROM " + table + "; INSERT INTO " + table + " VALUES (1), (2); UPDATE " + table +
           " SET id = id + 10; SELECT CAST(id AS CHAR) FROM " + table + " ORDER BY id",
       {"count 0", "count 2", "count 2", "rows 11|12", "end"}},
      {"a failure in the middle",
       "SELECT 'first'; INSERT INTO " + table + " VALUES (1); INSERT INTO " + table +
           " VALUES (1); SELECT 'never'",
       {"rows first", "count 1", "error Duplicate entry '1' for key 'PRIMARY'", "end"}},
      {"one statement", "SELECT 'only'", {"rows only", "end"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd(conn.p);
    Cursor first;
    SQLResult rc = cmd.Run(c.sql, &first);
    EXPECT_EQ(Walk(cmd, rc, first), c.steps);
    // Past the end nothing changes, and the connection takes the next statement.
    Cursor none;
    EXPECT_EQ(cmd.p->getNextCursor(none.Out()), 0);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(Value("SELECT 'next'"), "next");
  }
  // The statements after the failure did not run; the ones before it did.
  EXPECT_EQ(Value("SELECT CAST(COUNT(*) AS CHAR) FROM " + table), "3");
  setup.Ok("DROP TABLE " + table);
}

TEST_P(Results, MovingOnDropsTheRestOfAResultAndTheReaderBefore) {
  Command cmd(conn.p);
  Cursor first;
  ASSERT_EQ(cmd.Run("SELECT CAST(seq AS SIGNED) FROM seq_1_to_50000; SELECT 'after'", &first), 0)
      << cmd.Error();
  ASSERT_NE(first.p, nullptr);
  ASSERT_EQ(first.p->next(), 0);
  EXPECT_EQ(Text(first.p, 1), "1");
  Cursor second;
  ASSERT_EQ(cmd.p->getNextCursor(second.Out()), 0) << cmd.Error();
  ASSERT_NE(second.p, nullptr);
  // The first reader is still there to release, and has no more rows.
  EXPECT_EQ(first.p->next(), 10);
  EXPECT_EQ(Rows(second.p), "after");
  first.Reset();
  EXPECT_EQ(Rows(second.p), "") << "releasing the old reader leaves the new one alone";
  Cursor none;
  EXPECT_EQ(cmd.p->getNextCursor(none.Out()), 0);
  EXPECT_EQ(none.p, nullptr);
  // Executing again before the end drops what is left of the last execution too.
  ASSERT_EQ(cmd.Run("SELECT 'x'; SELECT 'y'; SELECT 'z'", &first), 0);
  ASSERT_EQ(cmd.Run("SELECT 'again'", &second), 0) << cmd.Error();
  EXPECT_EQ(first.p->next(), 10);
  EXPECT_EQ(Rows(second.p), "again");
  EXPECT_EQ(cmd.p->getNextCursor(none.Out()), 0);
  EXPECT_EQ(none.p, nullptr);
}

TEST_P(Results, ProcedureWithTwoResultSetsAndOutputValues) {
  const std::string proc = Unique("two_sets");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE PROCEDURE " + proc +
           "(IN i INT, OUT o INT) BEGIN SELECT CAST(i AS CHAR) AS first; "
           "SELECT CAST(i + 1 AS CHAR) AS second, 'x' AS third; SET o = i * 10; END");
  {
    SCOPED_TRACE("called with its parameters");
    Command call(conn.p);
    ASSERT_EQ(call.p->setOption(eCommStoredProc, 1), 0);
    ASSERT_EQ(call.Prepare(proc, 2), 0);
    int32_t in = 4, out = 0;
    ASSERT_EQ(call.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &in, 0), 0);
    ASSERT_EQ(call.p->setParameter(2, 0, paramOUT, ltINT32, 0, 0, 0, 4, &out, 0), 0);
    Cursor first;
    SQLResult rc = call.Execute(&first);
    EXPECT_EQ(Walk(call, rc, first),
              (std::vector<std::string>{"rows 4", "rows 5,x", "count 0", "end"}));
    int32_t value = 0, ind = 5;
    EXPECT_EQ(call.p->getParameter(2, 0, &value, 4, &ind), 0);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(value, 40);
  }
  {
    SCOPED_TRACE("CALL as text");
    Command call(conn.p);
    Cursor first;
    SQLResult rc = call.Run("CALL " + proc + "(7, @o)", &first);
    EXPECT_EQ(Walk(call, rc, first),
              (std::vector<std::string>{"rows 7", "rows 8,x", "count 0", "end"}));
    EXPECT_EQ(Value("SELECT CAST(@o AS CHAR)"), "70");
  }
  setup.Ok("DROP PROCEDURE " + proc);
}

// The server ends a statement that runs too long; the connection goes on.
TEST_P(Results, StatementTimeoutEndsASleepAndTheConnectionAnswers) {
  Connection bounded;
  ASSERT_EQ(bounded.Connect(GetParam(), "StatementTimeout=0.5"), 0);
  Command cmd(bounded.p);
  Cursor cur;
  const auto start = std::chrono::steady_clock::now();
  SQLResult rc = cmd.Run("SELECT SLEEP(5)", &cur);
  // Stored or not, the failure comes at the execute or at the first row.
  if (rc == 0 && cur.p) rc = cur.p->next();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 10);
  EXPECT_NE(cmd.Error().find("max_statement_time"), std::string::npos) << cmd.Error();
  EXPECT_LT(seconds, 4.5) << "the sleep was not ended by the time-out";
  cur.Reset();
  Cursor after;
  ASSERT_EQ(cmd.Run("SELECT 'alive'", &after), 0) << cmd.Error();
  EXPECT_EQ(Rows(after.p), "alive");
  // A quick statement is not touched.
  ASSERT_EQ(cmd.Run("SELECT CAST(SLEEP(0.1) AS CHAR)", &after), 0) << cmd.Error();
  EXPECT_EQ(Rows(after.p), "0");
}

// After a disconnect a streamed reader fails: its rows did not all come.
TEST_P(Results, AStreamCutByADisconnectFails) {
  if (!GetParam().streamed) GTEST_SKIP() << "only streamed rows can be cut";
  Command cmd(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT seq FROM seq_1_to_2000000", &cur), 0) << cmd.Error();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cur.p->next(), 0);
  ASSERT_EQ(conn.p->disconnect(), 0);
  const SQLResult rc = cur.p->next();
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 10) << "the cut stream read as complete";
  EXPECT_NE(cmd.Error(), "");
  EXPECT_EQ(cur.p->next(), rc) << "and stays failed";
}

// A command prepared on one session executes at once on the next one of the same connection,
// and a prepared SELECT * reads a changed table in the same execute.
TEST_P(Results, PreparedStatementsFollowANewSessionAndAChangedTable) {
  const std::string table = Unique("shape");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE TABLE " + table + " (a INT)");
  setup.Ok("INSERT INTO " + table + " VALUES (1)");
  Command select(conn.p);
  ASSERT_EQ(select.Prepare("SELECT * FROM " + table, 0), 0);
  Cursor cur;
  ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
  EXPECT_EQ(Rows(cur.p), "1");
  cur.Reset();

  setup.Ok("ALTER TABLE " + table + " ADD COLUMN b INT DEFAULT 7");
  ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
  EXPECT_EQ(Rows(cur.p), "1,7");
  cur.Reset();

  ASSERT_EQ(conn.p->disconnect(), 0);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.ConnectTo(s.host, s.port, s.user, s.password, s.database), 0);
  ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
  EXPECT_EQ(Rows(cur.p), "1,7");
  cur.Reset();
  setup.Ok("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Connections, Results, ::testing::ValuesIn(AllProfiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace curtest
