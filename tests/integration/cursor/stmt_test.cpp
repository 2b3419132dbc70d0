// What only the binary path has: one server prepare per prepared text, statement handles
// released on every path, texts the server will not prepare run as text, statement errors with
// the server's message, and its trace.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>

#include "cursorenv.h"

namespace curtest {
namespace {

using objenv::Path;

size_t Count(const std::vector<std::string> &texts, const std::string &text) {
  return size_t(std::count(texts.begin(), texts.end(), text));
}

class StmtTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(GetParam()), 0);
    plain.reset(new Command(conn.p));  // made before the option: the text path
    ASSERT_EQ(conn.UsePath(Path::kBinary), 0);
    plain->Ok("CREATE TEMPORARY TABLE stmt_t (k INT PRIMARY KEY, v VARCHAR(10))");
    LONGP handle = 0;
    short length = 0;
    ASSERT_EQ(conn.p->getOption(eConnNativeHandle, &handle, 8, &length), 0);
    mysql = reinterpret_cast<MYSQL *>(handle);
  }
  void TearDown() override { plain.reset(); }
  // Statement handles the client library holds for this connection: each one prepared is a
  // statement the server holds too.
  size_t Handles() const {
    size_t n = 0;
    for (LIST *p = mysql->stmts; p; p = p->next) ++n;
    return n;
  }
  // The value of the one row of a query, as a 64-bit integer (the text path reads it).
  int64_t Number(const std::string &sql) {
    Cursor cur;
    int64_t v = -1;
    BOOL isNull = 0;
    EXPECT_EQ(plain->Run(sql, &cur), 0) << plain->Error();
    if (cur.p && cur.p->next() == 0) {
      EXPECT_EQ(cur.p->getInt64(1, &v, &isNull), 0);
    }
    return v;
  }
  SQLResult Insert(Command &cmd, int32_t k, const std::string &v) {
    int32_t key = k;
    EXPECT_EQ(cmd.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &key, 0), 0);
    EXPECT_EQ(cmd.p->setParameter(2, 0, paramIN, ltSTRING, 0, 0, 0, uint32_t(v.size() + 1),
                                  const_cast<char *>(v.c_str()), 0),
              0);
    return cmd.Execute();
  }
  Connection conn;
  std::unique_ptr<Command> plain;
  MYSQL *mysql = nullptr;
};

TEST_P(StmtTest, OptionIsReadBackAndTakenByCommandsMadeAfterIt) {
  LONGP value = 5;
  short length = 0;
  ASSERT_EQ(conn.p->getOption(eConnPrepareSQL, &value, 8, &length), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(conn.p->getOption(eConnPrepareSQL, nullptr, 8, &length), ZEL_ERR_NOMEMORY);
  TraceLog log;
  log.Install(conn.p);
  plain->Ok("DO 1");
  Command binary(conn.p);
  binary.Ok("DO 2");
  ASSERT_EQ(conn.p->setOption(eConnPrepareSQL, 0), 0);
  Command text(conn.p);
  text.Ok("DO 3");
  log.Remove(conn.p);
  EXPECT_EQ(log.Statements(), (std::vector<std::string>{"DO 1", "DO 2", "DO 3"}));
  EXPECT_EQ(Count(log.texts, kRealQuery), 2u);
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtExecuteDirect), 1u);
}

TEST_P(StmtTest, OnePreparePerTextAndOneExecutePerExecution) {
  Command insert(conn.p);
  Command select(conn.p);
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO stmt_t VALUES (?, ?)", 2), 0);
  for (int32_t k = 1; k <= 5; ++k) ASSERT_EQ(Insert(insert, k, "v" + std::to_string(k)), 0);
  ASSERT_EQ(select.Prepare("SELECT v FROM stmt_t WHERE k >= ? ORDER BY k", 1), 0);
  for (int32_t from = 3; from <= 5; ++from) {
    SCOPED_TRACE(from);
    ASSERT_EQ(select.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &from, 0), 0);
    Cursor cur;
    ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
    int rows = 0;
    while (cur.p->next() == 0) ++rows;
    EXPECT_EQ(rows, 6 - from);
  }  // each cursor released: the statement stays prepared
  EXPECT_EQ(Handles(), 2u);
  log.Remove(conn.p);
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtPrepare), 2u);
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtExecute), 8u);
  EXPECT_EQ(Count(log.texts, kRealQuery), 0u);
  EXPECT_EQ(Count(log.texts, kEscape), 0u);
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtClose), 0u);
  EXPECT_EQ(insert.p->close(), 0);
  EXPECT_EQ(select.p->close(), 0);
  EXPECT_EQ(Handles(), 0u);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM stmt_t"), 5);
}

// The bindings change with the values between executions: NULL and back, a longer text, an
// integer after a text.
TEST_P(StmtTest, ValuesChangeBetweenExecutions) {
  Command insert(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO stmt_t VALUES (?, ?)", 2), 0);
  ASSERT_EQ(Insert(insert, 1, "a"), 0) << insert.Error();
  int32_t key = 2;
  ASSERT_EQ(insert.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &key, 0), 0);
  ASSERT_EQ(insert.p->setParameter(2, 0, paramIN, ltSTRING, 0, 0, 0, 0, nullptr, 1), 0);
  ASSERT_EQ(insert.Execute(), 0) << insert.Error();
  ASSERT_EQ(Insert(insert, 3, "abcdefghij"), 0) << insert.Error();
  int32_t seven = 7;
  key = 4;
  ASSERT_EQ(insert.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &key, 0), 0);
  ASSERT_EQ(insert.p->setParameter(2, 0, paramIN, ltINT32, 0, 0, 0, 4, &seven, 0), 0);
  ASSERT_EQ(insert.Execute(), 0) << insert.Error();
  EXPECT_EQ(Number("SELECT COUNT(*) FROM stmt_t WHERE "
                   "IFNULL(v, 'null') = ELT(k, 'a', 'null', 'abcdefghij', '7')"),
            4);
}

TEST_P(StmtTest, TraceOfAPreparedExecution) {
  Command cmd(conn.p);
  TraceLog log;
  log.Install(conn.p);
  const std::string sql = "SELECT 1 UNION SELECT 2";
  ASSERT_EQ(cmd.Prepare(sql, 0), 0);
  EXPECT_TRUE(log.texts.empty()) << "prepare sends nothing";
  {
    Cursor cur;
    ASSERT_EQ(cmd.Execute(&cur), 0);
    EXPECT_EQ(cur.p->next(), 0);
    EXPECT_EQ(cur.p->next(), 0);
    EXPECT_EQ(cur.p->next(), 10);
  }
  EXPECT_EQ(cmd.p->close(), 0);
  log.Remove(conn.p);
  const std::vector<std::string> expected = {
      "MySQL - mysql_stmt_init",          "MySQL - mysql_stmt_attr_set",
      sql,                                "MySQL - mysql_stmt_prepare",
      "MySQL - mysql_stmt_param_count",   sql,
      "MySQL - mysql_stmt_execute",       "MySQL - mysql_stmt_field_count",
      "MySQL - mysql_stmt_store_result",  "MySQL - mysql_stmt_result_metadata",
      kFetchField,                        "MySQL - mysql_stmt_bind_result",
      "MySQL - mysql_stmt_fetch",         "MySQL - mysql_stmt_fetch",
      "MySQL - mysql_stmt_fetch",         kFreeResult,
      "MySQL - mysql_stmt_free_result",   "MySQL - mysql_stmt_close"};
  EXPECT_EQ(log.texts, expected);
}

TEST_P(StmtTest, RowsAffectedAsOnTheTextPath) {
  const char *const statements[] = {
      "INSERT INTO stmt_t VALUES (1, 'a'), (2, 'b'), (3, 'c')",
      "UPDATE stmt_t SET v = 'x' WHERE k >= 2",
      "UPDATE stmt_t SET v = v",
      "SELECT k FROM stmt_t",
      "DELETE FROM stmt_t WHERE k = 1",
      "DO 1",
      "DELETE FROM stmt_t",
  };
  Command binary(conn.p);
  for (const char *sql : statements) {
    SCOPED_TRACE(sql);
    int32_t counts[2][2] = {};
    for (int path = 0; path < 2; ++path) {
      Command &cmd = path ? binary : *plain;
      // Both paths start from the same rows.
      plain->Ok("DELETE FROM stmt_t");
      if (strncmp(sql, "INSERT", 6) != 0)
        plain->Ok("INSERT INTO stmt_t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
      Cursor cur;
      ASSERT_EQ(cmd.Prepare(sql, 0), 0);
      ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
      while (cur.p && cur.p->next() == 0) {
      }
      EXPECT_EQ(cmd.p->getRowsAffected(&counts[path][0]), 0);
      cur.Reset();
      EXPECT_EQ(cmd.p->getRowsAffected(&counts[path][1]), 0);
    }
    EXPECT_EQ(counts[0][0], counts[1][0]) << "while the cursor is held";
    EXPECT_EQ(counts[0][1], counts[1][1]) << "after it is released";
  }
}

// Every way a statement handle can end: none is left once its command is done with it.
TEST_P(StmtTest, StatementsAreReleasedOnEveryPath) {
  Command cmd(conn.p);
  // A new prepare replaces the statement.
  ASSERT_EQ(cmd.Prepare("DO 1", 0), 0);
  ASSERT_EQ(cmd.Execute(), 0);
  EXPECT_EQ(Handles(), 1u);
  ASSERT_EQ(cmd.Prepare("DO 2", 0), 0);
  EXPECT_EQ(Handles(), 0u);

  // A cursor still reading keeps its statement across a new prepare, until the next
  // execution releases its result.
  plain->Ok("INSERT INTO stmt_t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  ASSERT_EQ(cmd.Prepare("SELECT k FROM stmt_t ORDER BY k", 0), 0);
  Cursor first;
  ASSERT_EQ(cmd.Execute(&first), 0);
  ASSERT_EQ(first.p->next(), 0);
  ASSERT_EQ(cmd.Prepare("SELECT COUNT(*) FROM stmt_t", 0), 0);
  int32_t k = 0;
  BOOL isNull = 0;
  ASSERT_EQ(first.p->next(), 0);
  EXPECT_EQ(first.p->getLong(1, &k, &isNull), 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(Handles(), 1u);
  Cursor second;
  ASSERT_EQ(cmd.Execute(&second), 0);
  EXPECT_EQ(first.p->next(), 10) << "replaced";
  EXPECT_EQ(Handles(), 1u);
  first.Reset();
  second.Reset();
  EXPECT_EQ(Handles(), 1u);
  EXPECT_EQ(cmd.p->close(), 0);
  EXPECT_EQ(Handles(), 0u);

  // executeImmediate: the statement lives as long as its result.
  Cursor once;
  ASSERT_EQ(cmd.Run("SELECT k FROM stmt_t", &once), 0);
  EXPECT_EQ(Handles(), 1u);
  once.Reset();
  EXPECT_EQ(Handles(), 0u);
  cmd.Ok("DO 3");
  EXPECT_EQ(Handles(), 0u);

  // Failures: while preparing, while executing, and while binding a value.
  EXPECT_EQ(cmd.Run("SELEC 1"), 1);
  EXPECT_EQ(Handles(), 0u);
  ASSERT_EQ(cmd.Prepare("INSERT INTO stmt_t VALUES (?, ?)", 2), 0);
  EXPECT_EQ(Insert(cmd, 1, "dup"), 1);
  EXPECT_NE(cmd.Error().find("Duplicate entry '1'"), std::string::npos) << cmd.Error();
  EXPECT_EQ(Handles(), 0u);
  EXPECT_EQ(Insert(cmd, 4, "d"), 0) << "prepared again after the failure";
  EXPECT_EQ(Handles(), 1u);
  EXPECT_EQ(cmd.p->close(), 0);
  EXPECT_EQ(Handles(), 0u);
}

// A failure while executing is reported once; the statement is not sent again as text.
TEST_P(StmtTest, ErrorsComeWithTheServersMessage) {
  plain->Ok("INSERT INTO stmt_t VALUES (1, 'a')");
  struct Case {
    const char *sql;
    bool prepared;
    SQLResult rc;
    const char *message;
    size_t textRuns;  // executions on the text path after the failed binary one
  } cases[] = {
      {"SELEC 1", false, 1, "You have an error in your SQL syntax", 1},
      {"SELEC 1", true, 1, "You have an error in your SQL syntax", 1},
      {"SELECT * FROM stmt_no_such_table", true, 1, "stmt_no_such_table' doesn't exist", 1},
      {"SELECT nope FROM stmt_t", false, 1, "Unknown column 'nope'", 1},
      {"INSERT INTO stmt_t VALUES (1, 'b')", false, 1, "Duplicate entry '1'", 0},
      {"INSERT INTO stmt_t VALUES (1, 'b')", true, 1, "Duplicate entry '1'", 0},
      {"SELECT (SELECT 1 UNION SELECT 2)", true, 12, "Subquery returns more than 1 row", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.sql) + (c.prepared ? " prepared" : " immediate"));
    Command cmd(conn.p);
    TraceLog log;
    log.Install(conn.p);
    Cursor cur;
    SQLResult rc = c.prepared ? cmd.Prepare(c.sql, 0) : 0;
    if (rc == 0) rc = c.prepared ? cmd.Execute(&cur) : cmd.Run(c.sql, &cur);
    log.Remove(conn.p);
    EXPECT_EQ(rc, c.rc);
    EXPECT_NE(cmd.Error().find(c.message), std::string::npos) << cmd.Error();
    EXPECT_EQ(Count(log.texts, kRealQuery), c.textRuns);
    cur.Reset();
    // The command goes on working.
    Cursor next;
    ASSERT_EQ(cmd.Run("SELECT 42", &next), 0);
    int32_t v = 0;
    BOOL isNull = 0;
    ASSERT_EQ(next.p->next(), 0);
    EXPECT_EQ(next.p->getLong(1, &v, &isNull), 0);
    EXPECT_EQ(v, 42);
    next.Reset();
    EXPECT_EQ(cmd.p->close(), 0);
    EXPECT_EQ(Handles(), 0u);
  }
  EXPECT_EQ(Number("SELECT COUNT(*) FROM stmt_t"), 1);
}

// What the server will not prepare runs as text, with the text path's answer.
TEST_P(StmtTest, TextsTheServerWillNotPrepareRunAsText) {
  struct Case {
    const char *sql;
    unsigned short params;
    const char *answer;  // the code, and the first value of the first row or the message
  } cases[] = {
      {"PREPARE stmt_s FROM 'SELECT 41 + 1'", 0, "0"},
      {"EXECUTE stmt_s", 0, "0 42"},
      {"DEALLOCATE PREPARE stmt_s", 0, "0"},
      // A marker the host did not count: the host's count decides.
      {"SELECT ?", 0, "1 You have an error in your SQL syntax"},
      // Several statements in one text.
      {"SELECT 1; SELECT 2", 0, "1 You have an error in your SQL syntax"},
  };
  auto run = [](Command &cmd, const Case &c, bool immediate) {
    Cursor cur;
    SQLResult rc = immediate ? 0 : cmd.Prepare(c.sql, c.params);
    if (rc == 0) rc = immediate ? cmd.Run(c.sql, &cur) : cmd.Execute(&cur);
    std::string answer = std::to_string(rc);
    if (rc) answer += " " + cmd.Error();
    if (rc == 0 && cur.p && cur.p->next() == 0) {
      int64_t v = 0;
      BOOL isNull = 0;
      if (cur.p->getInt64(1, &v, &isNull) != 0) {
        int32_t i = 0;
        cur.p->getLong(1, &i, &isNull);
        v = i;
      }
      answer += " " + std::to_string(v);
    }
    return answer;
  };
  for (bool immediate : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.sql) + (immediate ? " immediate" : " prepared"));
      Command cmd(conn.p);
      TraceLog log;
      log.Install(conn.p);
      const std::string answer = run(cmd, c, immediate);
      log.Remove(conn.p);
      EXPECT_EQ(answer.compare(0, strlen(c.answer), c.answer), 0) << answer;
      EXPECT_EQ(Count(log.texts, kRealQuery), 1u) << "run as text";
      if (strncmp(c.sql, "SELECT", 6) == 0) {
        EXPECT_EQ(answer, run(*plain, c, immediate));
      }
      EXPECT_EQ(cmd.p->close(), 0);
      EXPECT_EQ(Handles(), 0u);
    }
  }
}

// Only a text the binary protocol never takes stays on the text path; one that failed for a
// table not there yet is prepared again on the next execution.
TEST_P(StmtTest, AFailedPrepareIsTriedAgainUnlessTheTextCannotBePrepared) {
  Command cmd(conn.p), multi(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT COUNT(*) FROM stmt_later", 0), 0);
  ASSERT_EQ(multi.Prepare("DO 1; DO 2", 0), 0);
  EXPECT_EQ(cmd.Execute(), 1);
  EXPECT_EQ(multi.Execute(), 1);
  plain->Ok("CREATE TEMPORARY TABLE stmt_later (k INT)");
  TraceLog log;
  log.Install(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  EXPECT_EQ(multi.Execute(), 1);
  log.Remove(conn.p);
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtPrepare), 1u) << "the first text only";
  EXPECT_EQ(Count(log.texts, objenv::trace::kStmtExecute), 1u);
  EXPECT_EQ(Count(log.texts, kRealQuery), 1u);
}

INSTANTIATE_TEST_SUITE_P(Connections, StmtTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Unicode" : "Ansi";
                         });

}  // namespace
}  // namespace curtest
