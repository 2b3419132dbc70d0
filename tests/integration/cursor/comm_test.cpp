// Commands and cursors on the real server: statements without rows, traces, server errors,
// parameters not set, columns without a logical type, further results drained by close, the
// column descriptions, and every failure code of the command and the cursor.
#include <gtest/gtest.h>
#include <string.h>

#include "cursorenv.h"

namespace curtest {
namespace {

// The parameter chooses the connection: true for Unicode, false for ANSI. A new connection is
// opened for each test, so temporary tables made in one do not reach the next.
class CommTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_EQ(conn.Connect(GetParam()), 0); }
  // The first value of the first row, read as text by the cursor.
  std::string Value(Command &cmd, const std::string &sql) {
    // Failures come back as text instead of stopping the test, so a comparison with the expected
    // value prints the reason, such as "error 1: ..." or "no row". The cursor is local, so it is
    // gone before the caller's next statement.
    Cursor cur;
    SQLResult rc = cmd.Run(sql, &cur);
    if (rc != 0) return "error " + std::to_string(rc) + ": " + cmd.Error();
    if (!cur.p || cur.p->next() != 0) return "no row";
    unsigned short type = 0, sub = 0;
    uint32_t length = 0;
    cur.p->getColumnType(1, &type, &sub);
    cur.p->getColumnLength(1, &length);
    BOOL isNull = 0;
    if (type == ltWIDESTRING) {
      // The column length is in bytes, so half of it is the number of 16-bit units; one more
      // leaves room at the end.
      std::vector<unsigned short> w(length / 2 + 1);
      cur.p->getWideString(1, w.data(), &isNull);
      return zeltest::utf8(w.data());
    }
    if (type == ltSTRING) {
      std::vector<char> s(length + 1);
      cur.p->getString(1, s.data(), &isNull);
      return s.data();
    }
    int64_t v = 0;
    // Integers can arrive in either width, depending on how the server types the expression, so
    // both are tried. Another type, or a getter that fails, ends in the "type" text below.
    if (type == ltINT64 && cur.p->getInt64(1, &v, &isNull) == 0) return std::to_string(v);
    int32_t i = 0;
    if (type == ltINT32 && cur.p->getLong(1, &i, &isNull) == 0) return std::to_string(i);
    return "type " + std::to_string(type);
  }
  Connection conn;
};

TEST_P(CommTest, StatementsWithoutRowsGiveNoCursorAndTheirAffectedRows) {
  Command cmd(conn.p);
  cmd.Ok("CREATE TEMPORARY TABLE cur_rows (id INT, v INT)");
  struct Case {
    const char *sql;
    int32_t rows;
  } cases[] = {
      {"INSERT INTO cur_rows VALUES (1, 0), (2, 0), (3, 5)", 3},
      // Rows found, not rows changed: the connection asks for CLIENT_FOUND_ROWS.
      {"UPDATE cur_rows SET v = 5 WHERE id >= 2", 2},
      {"DELETE FROM cur_rows WHERE id = 1", 1},
      {"DELETE FROM cur_rows WHERE id = 99", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    Cursor cur;
    Wide text(c.sql);
    ASSERT_EQ(cmd.p->prepare(text.W(), 0), 0);
    ASSERT_EQ(cmd.p->execute(cur.Out()), 0) << cmd.Error();
    EXPECT_EQ(cur.p, nullptr);
    // -5 is neither a count nor the -1 of "no count", so a call that leaves the variable alone is
    // noticed.
    int32_t rows = -5;
    EXPECT_EQ(cmd.p->getRowsAffected(&rows), 0);
    EXPECT_EQ(rows, c.rows);
  }
  // A statement that changes nothing reports the library's "no count" as -1.
  ASSERT_EQ(Value(cmd, "SELECT COUNT(*) FROM cur_rows"), "2");
  int32_t rows = 0;
  EXPECT_EQ(cmd.p->getRowsAffected(&rows), 0);
  EXPECT_EQ(rows, -1);
}

TEST_P(CommTest, TraceShowsEveryCallInOrder) {
  Command cmd(conn.p);
  TraceLog log;
  // Installed before prepare, so that the empty log proves that prepare does not talk to the
  // server.
  log.Install(conn.p);
  const std::string sql = "SELECT 1 UNION SELECT 2";
  Wide text(sql);
  ASSERT_EQ(cmd.p->prepare(text.W(), 0), 0);
  EXPECT_TRUE(log.texts.empty()) << "prepare sends nothing";
  {
    // The inner block ends the cursor's life before the affected rows are asked for, so that the
    // release of the result comes before that call in the trace.
    Cursor cur;
    ASSERT_EQ(cmd.p->execute(cur.Out()), 0);
    EXPECT_EQ(cur.p->next(), 0);
    EXPECT_EQ(cur.p->next(), 0);
    EXPECT_EQ(cur.p->next(), 10);
  }
  int32_t rows = 0;
  cmd.p->getRowsAffected(&rows);
  unsigned short len = 0;
  cmd.p->getErrorMessageLen(&len);
  // The field count tells whether there is a result to store. The two rows take a fetch and a
  // lengths call each; the third fetch finds the end and asks for no lengths. The last two entries
  // come from getRowsAffected and getErrorMessageLen.
  const std::vector<std::string> expected = {
      sql,       kRealQuery,    kFieldCount, kStoreResult,  kFetchField,   kFetchRow, kFetchLengths,
      kFetchRow, kFetchLengths, kFetchRow,   kFreeResult,   kAffectedRows, kError};
  EXPECT_EQ(log.texts, expected);

  // Without a result set: no cursor, nothing stored, nothing freed.
  log.texts.clear();
  cmd.Ok("DO 1");
  EXPECT_EQ(log.texts, (std::vector<std::string>{"DO 1", kRealQuery, kFieldCount}));
  // The connection belongs to the fixture and outlives the local log, so the trace is taken off
  // before the log is destroyed.
  log.Remove(conn.p);
}

TEST_P(CommTest, ServerErrorReturnsTheLibrarysCodeAndMessage) {
  Command cmd(conn.p);
  Cursor cur;
  EXPECT_EQ(cmd.Run("SELEC 1", &cur), 1);
  EXPECT_EQ(cur.p, nullptr);
  EXPECT_NE(cmd.Error().find("You have an error in your SQL syntax"), std::string::npos)
      << cmd.Error();

  // The same kind of failure through prepare and execute: prepare succeeds even for a missing
  // table, and the server's error appears at execute.
  Wide missing("SELECT * FROM cur_no_such_table");
  ASSERT_EQ(cmd.p->prepare(missing.W(), 0), 0);
  EXPECT_EQ(cmd.p->execute(cur.Out()), 1);
  EXPECT_EQ(cur.p, nullptr);
  const std::string message = cmd.Error();
  // The text searched for starts inside the quoted name, because the server puts the database name
  // in front of the table's.
  EXPECT_NE(message.find("cur_no_such_table' doesn't exist"), std::string::npos) << message;

  // The length announced is what getErrorMessage writes.
  unsigned short len = 0;
  ASSERT_EQ(cmd.p->getErrorMessageLen(&len), 0);
  // len counts characters without the terminator. The buffer has one unit more for the terminator,
  // at text[len], and a guard unit after it that must keep 0x7777.
  std::vector<unsigned short> text(len + 2u, 0x7777);
  ASSERT_EQ(cmd.p->getErrorMessage(text.data()), 0);
  EXPECT_EQ(text[len], 0);
  EXPECT_EQ(text[len + 1], 0x7777);

  // The same command goes on working; a cursor reports its command's message.
  EXPECT_EQ(Value(cmd, "SELECT 42"), "42");
  // A statement that succeeds clears the earlier error: the length is 0, and the text is a lone
  // terminator written over the old message.
  ASSERT_EQ(cmd.Run("SELECT 1", &cur), 0);
  ASSERT_EQ(cur.p->getErrorMessageLen(&len), 0);
  EXPECT_EQ(len, 0);
  ASSERT_EQ(cur.p->getErrorMessage(text.data()), 0);
  EXPECT_EQ(text[0], 0);
}

TEST_P(CommTest, ServerMessagesKeepTheirNonAsciiCharacters) {
  // The server writes its messages in the connection's character set, UTF-8 on a Unicode one.
  Command cmd(conn.p);
  // Both special characters exist in Windows-1252 as well as in UTF-8, so the same statement can
  // be sent on either kind of connection.
  EXPECT_EQ(cmd.Run("SELECT * FROM `cur_tëst_€`"), 1);
  const std::string expected = "cur_tëst_€' doesn't exist";
  EXPECT_NE(cmd.Error().find(expected), std::string::npos) << cmd.Error();

  // The connection is asked too, since it hands out the server's message by a call of its own and
  // has to convert the characters just as the command does.
  unsigned short len = 0;
  ASSERT_EQ(conn.p->getErrorMessageLen(&len), 0);
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  ASSERT_EQ(conn.p->getErrorMessage(text.data()), 0);
  const std::string fromConnection = zeltest::utf8(text.data());
  EXPECT_NE(fromConnection.find(expected), std::string::npos) << fromConnection;
}

TEST_P(CommTest, ExecuteRefusesUntilEveryParameterIsSet) {
  Command cmd(conn.p);
  TraceLog log;
  log.Install(conn.p);
  Wide text("SELECT ?, ?");
  // The second argument is the number of parameters the statement expects. None is set here, so
  // execute refuses with 9 before anything reaches the server.
  ASSERT_EQ(cmd.p->prepare(text.W(), 2), 0);
  Cursor cur;
  EXPECT_EQ(cmd.p->execute(cur.Out()), 9);
  EXPECT_EQ(cur.p, nullptr);
  EXPECT_TRUE(log.texts.empty()) << "nothing is sent";
  EXPECT_EQ(cmd.Error(), "Not every parameter of the statement is set");

  // A statement prepared without parameters runs, whatever was bound before.
  Wide plain("SELECT 7");
  ASSERT_EQ(cmd.p->prepare(plain.W(), 0), 0);
  ASSERT_EQ(cmd.p->execute(cur.Out()), 0);
  EXPECT_NE(cur.p, nullptr);
  log.Remove(conn.p);
}

TEST_P(CommTest, ExecuteImmediateSendsTheTextUnchanged) {
  Command cmd(conn.p);
  Wide text("SELECT ?");
  // Left with its one parameter unset on purpose: the 9 at the end of the test shows that this
  // statement and its count are still in place.
  ASSERT_EQ(cmd.p->prepare(text.W(), 1), 0);
  TraceLog log;
  log.Install(conn.p);
  // The question mark stands inside a quoted string and has to reach the server as it is; the
  // trace confirms the exact text.
  EXPECT_EQ(Value(cmd, "SELECT '?'"), "?");
  ASSERT_FALSE(log.texts.empty());
  EXPECT_EQ(log.texts[0], "SELECT '?'");
  log.Remove(conn.p);
  // The prepared statement and its count are untouched.
  Cursor cur;
  EXPECT_EQ(cmd.p->execute(cur.Out()), 9);
}

TEST_P(CommTest, ColumnWithoutLogicalTypeGivesThreeWithTheCursorHandedOut) {
  Command cmd(conn.p);
  Cursor cur;
  // The result 3 is a warning here more than a failure: the cursor exists, and the column
  // described before the geometry can be read.
  ASSERT_EQ(cmd.Run("SELECT 1 AS a, ST_GeomFromText('POINT(1 1)') AS g, 'x' AS b", &cur), 3);
  ASSERT_NE(cur.p, nullptr);
  unsigned short type = 0, sub = 0;
  EXPECT_EQ(cur.p->getColumnType(1, &type, &sub), 0);
  EXPECT_EQ(type, ltINT32);
  EXPECT_EQ(cur.p->getColumnType(2, &type, &sub), 0);
  EXPECT_EQ(type, 0);
  // Describing stopped at the geometry: the third column is all zero.
  EXPECT_EQ(cur.p->getColumnType(3, &type, &sub), 0);
  EXPECT_EQ(type, 0);
  uint32_t length = 9;
  EXPECT_EQ(cur.p->getColumnLength(3, &length), 0);
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(cur.p->next(), 0);
  int32_t v = 0;
  BOOL isNull = 0;
  EXPECT_EQ(cur.p->getLong(1, &v, &isNull), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cur.p->getLong(2, &v, &isNull), 7);
  // One reference, the caller's: the release closes the result.
  EXPECT_EQ(cur.p->Release(), 0u);
  cur.p = nullptr;
  EXPECT_EQ(Value(cmd, "SELECT 5"), "5");
}

TEST_P(CommTest, FurtherResultsAreDrainedByClose) {
  const std::string proc = Unique("cur_multi");
  Command cmd(conn.p);
  cmd.Ok("DROP PROCEDURE IF EXISTS " + proc);
  // The two SELECTs differ in their number of columns, and a CALL ends with a status of its own
  // after them. All of that has to be taken from the connection before another statement can run.
  cmd.Ok("CREATE PROCEDURE " + proc + "() BEGIN SELECT 1; SELECT 2, 3; END");
  struct Case {
    const char *name;
    bool read;  // read the first result before closing
    bool closeDirectly;
  } cases[] = {{"read, released", true, false},
               {"unread, released", false, false},
               {"read, closed", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Cursor cur;
    ASSERT_EQ(cmd.Run("CALL " + proc + "()", &cur), 0) << cmd.Error();
    ASSERT_NE(cur.p, nullptr);
    if (c.read) {
      EXPECT_EQ(cur.p->next(), 0);
      EXPECT_EQ(cur.p->next(), 10);
    }
    if (c.closeDirectly) {
      // The command is closed while the test still holds the cursor. The cursor must survive that
      // and answer "no more rows" instead of reading a freed result.
      EXPECT_EQ(cmd.p->close(), 0);
      EXPECT_EQ(cur.p->next(), 10) << "the result is gone";
    }
    // Lets go of the cursor before the next statement; in the two cases without a direct close,
    // this is the step that has to drain the remaining results.
    cur.Reset();
    // Without the drain this fails with "Commands out of sync".
    EXPECT_EQ(Value(cmd, "SELECT 42"), "42");
  }
  // Nobody to hand the rows to: they are taken and released at once.
  Wide call("CALL " + proc + "()");
  EXPECT_EQ(cmd.p->executeImmediate(call.W(), nullptr), 0) << cmd.Error();
  EXPECT_EQ(Value(cmd, "SELECT 43"), "43");
  // A second statement while a result is open releases the first one.
  Cursor first, second;
  // first is kept and not read, so its rows and the procedure's second result are still waiting
  // when the next statement starts.
  ASSERT_EQ(cmd.Run("CALL " + proc + "()", &first), 0);
  ASSERT_EQ(cmd.Run("SELECT 44", &second), 0) << cmd.Error();
  EXPECT_EQ(second.p->next(), 0);
  cmd.Ok("DROP PROCEDURE " + proc);
}

TEST_P(CommTest, WithoutConnectionHandleEverythingGivesFour) {
  // This connection object comes from the driver and is not opened, so there is no library handle
  // behind it.
  SQLConnection *bare = nullptr;
  ASSERT_EQ(Driver()->getSQLConnection(&bare), 0);
  {
    // The command lives in a block of its own, so it is gone before the connection is released at
    // the end of the test.
    Command cmd(bare);
    Cursor cur;
    Wide text("SELECT 1");
    EXPECT_EQ(cmd.p->executeImmediate(text.W(), cur.Out()), 4);
    EXPECT_EQ(cur.p, nullptr);
    EXPECT_EQ(cmd.p->prepare(text.W(), 0), 0) << "prepare sends nothing";
    EXPECT_EQ(cmd.p->execute(cur.Out()), 4);
    // Starts at 7 to show that the count is set to 0 even though the call fails.
    int32_t rows = 7;
    EXPECT_EQ(cmd.p->getRowsAffected(&rows), 4);
    EXPECT_EQ(rows, 0);
    // Each 4 comes with a message of the command's own: the library has none to give.
    EXPECT_EQ(cmd.Error(), "The connection is not open");
    EXPECT_EQ(cmd.p->close(), 0);
  }
  // The connection's own calls likewise.
  TransactionDesc tx = {};
  EXPECT_EQ(bare->beginTransaction(reinterpret_cast<ULONGP>(&tx)), 4);
  unsigned short len = 0;
  // Asking for the message works without an open connection; otherwise the reason for the 4 could
  // not be read.
  EXPECT_EQ(bare->getErrorMessageLen(&len), 0);
  std::vector<unsigned short> text(len + 1u, 0xAAAA);
  EXPECT_EQ(bare->getErrorMessage(text.data()), 0);
  EXPECT_EQ(zeltest::utf8(text.data()), "The connection is not open");
  bare->Release();
}

TEST_P(CommTest, TextTheCodePageCannotHoldGivesNine) {
  Command cmd(conn.p);
  TraceLog log;
  log.Install(conn.p);
  Cursor cur;
  EXPECT_EQ(cmd.p->prepare(nullptr, 0), 9);
  EXPECT_EQ(cmd.p->executeImmediate(nullptr, cur.Out()), 9);
  // Japanese has no Windows-1252 form; a lone surrogate has no UTF-8 form.
  const std::string japanese = "SELECT '\xE6\x97\xA5\xE6\x9C\xAC'";
  Wide text(japanese);
  // 0xD800 is the first half of a surrogate pair, and the quote after it is not a second half, so
  // the text cannot be converted to UTF-8.
  std::u16string lone = u"SELECT '\xD800'";
  if (GetParam()) {
    EXPECT_EQ(cmd.p->executeImmediate(reinterpret_cast<unsigned short *>(&lone[0]), cur.Out()),
              9);
    log.texts.clear();
    EXPECT_EQ(Value(cmd, japanese), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_FALSE(log.texts.empty());
  } else {
    EXPECT_EQ(cmd.p->prepare(text.W(), 0), 9);
    EXPECT_EQ(cmd.p->executeImmediate(text.W(), cur.Out()), 9);
    EXPECT_TRUE(log.texts.empty()) << "nothing is sent";
    // Windows-1252 text goes through.
    EXPECT_EQ(Value(cmd, "SELECT 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC'"),
              "Gr\xFC\xDF" "e \x80");
  }
  // The earlier statement stays prepared.
  Wide seven("SELECT 7");
  ASSERT_EQ(cmd.p->prepare(seven.W(), 0), 0);
  // The failed call asks for 3 parameters. Had it replaced the statement or the count, the execute
  // that follows would return 9 instead of running SELECT 7.
  EXPECT_EQ(cmd.p->prepare(nullptr, 3), 9);
  ASSERT_EQ(cmd.p->execute(cur.Out()), 0);
  ASSERT_NE(cur.p, nullptr);
  log.Remove(conn.p);
}

TEST_P(CommTest, ColumnDescriptions) {
  Command cmd(conn.p);
  // One column for each kind of description: a key, fixed and variable text, a decimal, a
  // timestamp, both blob kinds, bits, an enum and a name outside ASCII.
  cmd.Ok("CREATE TEMPORARY TABLE cur_desc (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
         "c CHAR(10), v VARCHAR(30) NOT NULL, d DECIMAL(12,2), ts TIMESTAMP NOT NULL, "
         "b BLOB, t TEXT, bits BIT(5), e ENUM('ab','cde'), `Gr\xC3\xB6\xC3\x9F" "e` INT)");
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT * FROM cur_desc", &cur), 0) << cmd.Error();
  const bool unicode = GetParam();
  const uint16_t textType = unicode ? ltWIDESTRING : ltSTRING;
  // col matches the order of the table's columns. The two blob columns are the ones expected not
  // to be searchable, and id the one that is auto-increment.
  struct Case {
    unsigned short col;
    const char *name;
    uint16_t type, sub;
    BOOL nullable, autoIncrement, searchable;
  } cases[] = {
      {1, "id", ltINT32, 0, 0, 1, 1},
      {2, "c", textType, subFIXED, 1, 0, 1},
      {3, "v", textType, 0, 0, 0, 1},
      {4, "d", ltBCD, 0, 1, 0, 1},
      {5, "ts", ltTIMESTAMP, 0, 1, 0, 1},  // NOT NULL, yet a TIMESTAMP takes NULL
      {6, "b", ltBLOB, subBINARY, 1, 0, 0},
      {7, "t", ltBLOB, unicode ? uint16_t(subWIDEMEMO) : uint16_t(subMEMO), 1, 0, 0},
      {8, "bits", ltVARBYTES, 0, 1, 0, 1},
      {9, "e", textType, subFIXED, 1, 0, 1},
      {10, "Gr\xC3\xB6\xC3\x9F" "e", ltINT32, 0, 1, 0, 1},
  };
  unsigned short columns = 0;
  EXPECT_EQ(cur.p->getColumnCount(&columns), 0);
  EXPECT_EQ(columns, std::size(cases));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned short len = 0;
    ASSERT_EQ(cur.p->getColumnNameLength(c.col, &len), 0);
    // Name lengths count UTF-16 units and include the terminator, unlike the message lengths: the
    // last name has five characters, so 6 is announced.
    std::u16string expected = zeltest::u16(c.name);
    EXPECT_EQ(len, expected.size() + 1);
    // One unit more than announced, as a guard: name[len] must still be 0x7777 after the call.
    std::vector<unsigned short> name(len + 1u, 0x7777);
    ASSERT_EQ(cur.p->getColumnName(c.col, name.data()), 0);
    EXPECT_EQ(zeltest::utf8(name.data()), c.name);
    EXPECT_EQ(name[len], 0x7777);
    unsigned short type = 0, sub = 0;
    ASSERT_EQ(cur.p->getColumnType(c.col, &type, &sub), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(sub, c.sub);
    BOOL flag = -1;
    EXPECT_EQ(cur.p->isNullable(c.col, &flag), 0);
    EXPECT_EQ(flag, c.nullable);
    EXPECT_EQ(cur.p->isAutoIncrement(c.col, &flag), 0);
    EXPECT_EQ(flag, c.autoIncrement);
    EXPECT_EQ(cur.p->isSearchable(c.col, &flag), 0);
    EXPECT_EQ(flag, c.searchable);
    EXPECT_EQ(cur.p->isReadOnly(c.col, &flag), 0);
    EXPECT_EQ(flag, 0);
  }
  // Lengths and precisions follow the field length the server reports.
  short precision = 0, scale = -1;
  uint32_t length = 0;
  ASSERT_EQ(cur.p->getColumnPrecision(2, &precision), 0);
  ASSERT_EQ(cur.p->getColumnLength(2, &length), 0);
  // The server reports the field length in bytes, and utf8mb4 allows four a character: 10
  // characters give 40.
  EXPECT_EQ(precision, unicode ? 40 : 10);  // CHAR(10) in utf8mb4 or latin1
  // The buffer length adds a terminator to the precision and doubles for wide text: (40 + 1) * 2 =
  // 82, against 10 + 1 = 11 on an ANSI connection.
  EXPECT_EQ(length, unicode ? (40u + 1) * 2 : 11u);
  ASSERT_EQ(cur.p->getColumnScale(2, &scale), 0);
  EXPECT_EQ(scale, 0);
  ASSERT_EQ(cur.p->getColumnPrecision(4, &precision), 0);
  ASSERT_EQ(cur.p->getColumnScale(4, &scale), 0);
  ASSERT_EQ(cur.p->getColumnLength(4, &length), 0);
  EXPECT_EQ(precision, 14);  // DECIMAL(12,2): sign and point included
  EXPECT_EQ(scale, 2);
  // The length of a decimal is that of the packed structure, two leading bytes and 32 bytes of
  // digits, whatever the declared precision.
  EXPECT_EQ(length, 34u);
  ASSERT_EQ(cur.p->getColumnPrecision(1, &precision), 0);
  ASSERT_EQ(cur.p->getColumnLength(1, &length), 0);
  EXPECT_EQ(precision, 4);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(cur.p->getColumnPrecision(8, &precision), 0);
  ASSERT_EQ(cur.p->getColumnLength(8, &length), 0);
  EXPECT_EQ(precision, 8);
  // Bits are described as variable bytes, so the length is the precision plus the two-byte length
  // prefix: 8 + 2.
  EXPECT_EQ(length, 10u);
  ASSERT_EQ(cur.p->getColumnPrecision(6, &precision), 0);
  EXPECT_EQ(precision, 1);
  ASSERT_EQ(cur.p->getColumnLength(6, &length), 0);
  // 65535 bytes is the most a BLOB column can hold.
  EXPECT_EQ(length, 65535u);
}

// Every failure code of the cursor, on one small result.
TEST_P(CommTest, CursorFailureCodes) {
  // The steps depend on the cursor's state and run in one order: before the first row, on the row,
  // past the end, and after close. Checks cannot be moved between these parts without changing the
  // expected codes.
  Command cmd(conn.p);
  Cursor cur;
  cmd.Ok("CREATE TEMPORARY TABLE cur_fail (big BIGINT, dec_ DECIMAL(3,0), neg TIME, late TIME, "
         "most TIME, i INT, blob_ BLOB)");
  cmd.Ok("INSERT INTO cur_fail VALUES (1, -1, '-10:00:00', '25:00:00', '838:59:59', 2, "
         "X'0102030405060708090A')");
  ASSERT_EQ(cmd.Run("SELECT * FROM cur_fail", &cur), 0) << cmd.Error();
  const unsigned short columns = 7;
  // The outputs start at 77, a value that is not in the table, so a refused call that writes to
  // one is detected.
  int64_t big = 77;
  int32_t i32 = 77;
  short i16 = 77;
  BOOL isNull = 77;
  uint32_t size = 77;
  unsigned char byte = 77;
  SQLLTIMESTAMPOFFSET offset;
  // Each refusal of a value or a column leaves its reason as the cursor's message.
  auto message = [&cur] {
    unsigned short len = 0;
    EXPECT_EQ(cur.p->getErrorMessageLen(&len), 0);
    std::vector<unsigned short> text(len + 1u, 0xFFFF);
    EXPECT_EQ(cur.p->getErrorMessage(text.data()), 0);
    return zeltest::utf8(text.data());
  };

  // 4: no current row yet.
  EXPECT_EQ(cur.p->getInt64(1, &big, &isNull), 4);
  EXPECT_EQ(big, 77);
  EXPECT_EQ(isNull, 77);
  EXPECT_EQ(message(), "There is no current row");
  // 8: column numbers outside 1..7, from every column operation and getter.
  for (int bad : {0, columns + 1}) {
    SCOPED_TRACE(bad);
    unsigned short us = 0;
    short s = 0;
    uint32_t u = 0;
    BOOL flag = 0;
    std::vector<unsigned short> name(8);
    EXPECT_EQ(cur.p->getColumnNameLength(static_cast<unsigned short>(bad), &us), 8);
    EXPECT_EQ(message(), "The column number is out of range");
    EXPECT_EQ(cur.p->getColumnName(static_cast<unsigned short>(bad), name.data()), 8);
    EXPECT_EQ(cur.p->getColumnType(static_cast<unsigned short>(bad), &us, &us), 8);
    EXPECT_EQ(cur.p->getColumnLength(static_cast<unsigned short>(bad), &u), 8);
    EXPECT_EQ(cur.p->getColumnPrecision(static_cast<unsigned short>(bad), &s), 8);
    EXPECT_EQ(cur.p->getColumnScale(static_cast<unsigned short>(bad), &s), 8);
    EXPECT_EQ(cur.p->isNullable(static_cast<unsigned short>(bad), &flag), 8);
    EXPECT_EQ(cur.p->isAutoIncrement(static_cast<unsigned short>(bad), &flag), 8);
    EXPECT_EQ(cur.p->isReadOnly(static_cast<unsigned short>(bad), &flag), 8);
    EXPECT_EQ(cur.p->isSearchable(static_cast<unsigned short>(bad), &flag), 8);
    // There is still no current row here, yet the answer is 8 and not 4: the column number is
    // checked first.
    EXPECT_EQ(cur.p->getInt64(bad, &big, &isNull), 8);
    EXPECT_EQ(cur.p->getBlobSize(static_cast<unsigned short>(bad), &size, &isNull), 8);
  }
  // isBlobSizeExact answers for any number.
  BOOL exact = 0;
  EXPECT_EQ(cur.p->isBlobSizeExact(999, &exact), 0);
  EXPECT_EQ(exact, 1);
  // 5: not supported.
  EXPECT_EQ(cur.p->getByte(1, &byte, &isNull), 5);
  EXPECT_EQ(message(), "The driver does not support this call");
  EXPECT_EQ(cur.p->getTimeStampOffset(1, &offset, &isNull), 5);
  EXPECT_EQ(message(), "The driver does not support this call");
  // 2: an output pointer missing, from a getter and from a description.
  EXPECT_EQ(cur.p->getInt64(1, nullptr, &isNull), 2);
  EXPECT_EQ(message(), "An output pointer is missing");
  EXPECT_EQ(cur.p->getColumnCount(nullptr), 2);
  EXPECT_EQ(message(), "An output pointer is missing");
  EXPECT_EQ(cur.p->isNullable(1, nullptr), 2);
  EXPECT_EQ(message(), "An output pointer is missing");
  EXPECT_EQ(cur.p->setOption(eCurObjectTypeName, 0), 5);
  LONGP option = 0;
  short optionLen = 0;
  EXPECT_EQ(cur.p->getOption(eCurObjectTypeName, &option, 8, &optionLen), 5);

  ASSERT_EQ(cur.p->next(), 0);
  // 7: the getter does not read the column's type; 3 from getBlobSize.
  EXPECT_EQ(cur.p->getLong(1, &i32, &isNull), 7);
  EXPECT_EQ(i32, 77);
  EXPECT_EQ(message(), "The column's type cannot be read this way");
  EXPECT_EQ(cur.p->getShort(1, &i16, &isNull), 7);
  EXPECT_EQ(cur.p->getBlobSize(1, &size, &isNull), 3);
  // size serves as a four-byte buffer matching the capacity of 4, and its 77 shows that nothing
  // was copied.
  EXPECT_EQ(cur.p->getBlob(1, &size, &isNull, 4), 7);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(cur.p->getInt64(1, &big, &isNull), 0);
  EXPECT_EQ(big, 1);
  EXPECT_EQ(isNull, 0);
  FMTBcd bcd;
  EXPECT_EQ(cur.p->getBcd(2, &bcd, &isNull), 0);
  // The packed form of -1: precision 1, then the sign bit 0x80 with no decimal places, then the
  // digit 1 in the upper half of the first digit byte.
  const uint8_t minusOne[] = {1, 0x80, 0x10, 0};
  EXPECT_EQ(memcmp(&bcd, minusOne, sizeof minusOne), 0);
  // 6: times outside the day, the value untouched.
  for (unsigned short col : {3, 4, 5}) {
    SCOPED_TRACE(col);
    i32 = 77;
    EXPECT_EQ(cur.p->getTime(col, &i32, &isNull), 6);
    EXPECT_EQ(i32, 77);
  }
  // Blobs: the size, and at most the capacity, from the first byte.
  EXPECT_EQ(cur.p->getBlobSize(7, &size, &isNull), 0);
  EXPECT_EQ(size, 10u);
  // The value has ten bytes and the capacity given is 4, so the first four are copied and the
  // fifth byte of the buffer must keep its 0xEE.
  unsigned char blob[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(cur.p->getBlob(7, blob, &isNull, 4), 0);
  const unsigned char head[] = {1, 2, 3, 4, 0xEE};
  EXPECT_EQ(memcmp(blob, head, sizeof head), 0);
  // Without a buffer the call still succeeds, although the value is not empty.
  EXPECT_EQ(cur.p->getBlob(7, nullptr, &isNull, 4), 0);

  // 10: no further row, every time; then 4 from the getters.
  EXPECT_EQ(cur.p->next(), 10);
  EXPECT_EQ(cur.p->next(), 10);
  EXPECT_EQ(cur.p->getInt64(1, &big, &isNull), 4);
  // After close no column is left.
  EXPECT_EQ(cmd.p->close(), 0);
  unsigned short left = 99;
  EXPECT_EQ(cur.p->getColumnCount(&left), 0);
  EXPECT_EQ(left, 0);
  // The cursor now has no columns, so column 1 is out of range and gives 8, where the same call
  // gave 4 before the close.
  EXPECT_EQ(cur.p->getInt64(1, &big, &isNull), 8);
  EXPECT_EQ(cur.p->next(), 10);

  // After close no further result is left either.
  SQLCursor *next = reinterpret_cast<SQLCursor *>(&big);
  EXPECT_EQ(cmd.p->getNextCursor(&next), 0);
  EXPECT_EQ(next, nullptr);
}

TEST_P(CommTest, DecimalThatDoesNotFitGivesSevenAndZeros) {
  Command cmd(conn.p);
  Cursor cur;
  // The packed form has room for 64 digits. The first value has 65 and cannot fit; the second has
  // 34 before the point and 30 after it, which fills it exactly.
  ASSERT_EQ(cmd.Run("SELECT CAST(REPEAT('9', 65) AS DECIMAL(65,0)), "
                    "CAST(CONCAT(REPEAT('9', 34), '.', REPEAT('9', 30)) AS DECIMAL(65,30))",
                    &cur),
            0)
      << cmd.Error();
  ASSERT_EQ(cur.p->next(), 0);
  FMTBcd bcd;
  // Filled with 0xEE beforehand, so that the zeros found after the refusal must have been written
  // by the call.
  memset(&bcd, 0xEE, sizeof bcd);
  BOOL isNull = 0;
  EXPECT_EQ(cur.p->getBcd(1, &bcd, &isNull), 7);
  const FMTBcd zero = {};
  EXPECT_EQ(memcmp(&bcd, &zero, sizeof bcd), 0);
  EXPECT_EQ(cur.p->getBcd(2, &bcd, &isNull), 0);
  // All 64 digits count as precision and 30 of them as decimal places. With two digits to a byte,
  // the last pair of nines lands in byte 31.
  EXPECT_EQ(bcd.iPrecision, 64);
  EXPECT_EQ(bcd.iSignSpecialPlaces, 30);
  EXPECT_EQ(bcd.iFraction[31], 0x99);
}

// Runs the whole suite twice, once for each kind of connection, with the kind as the ending of the
// test names.
INSTANTIATE_TEST_SUITE_P(Connections, CommTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Unicode" : "Ansi";
                         });

}  // namespace
}  // namespace curtest
