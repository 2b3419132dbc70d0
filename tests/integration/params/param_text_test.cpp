// The statement texts that parameter values make, proven by the trace: the worked examples, the
// literal forms, markers inside texts and comments, the server's backslash mode, refused values,
// the re-execution rules and the command options.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>

#include "paramenv.h"

namespace partest {
namespace {

// 2024-03-05 as a day number.
constexpr int32_t kDay = 738950;

// Every test gets a connection of its own, opened without a character set, so text goes out as
// latin1; that is why wide text carries an introducer in the literals below. Temporary tables and
// session settings belong to a connection, so what one test makes is not seen by the next.
class ParamText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(conn.Connect(""), 0); }

  // Prepares sql with count parameters, sets them with set, executes, and returns the statement
  // text that was sent (or "<rc>" when nothing was).
  std::string Sent(const std::string &sql, unsigned short count,
                   const std::function<void(Command &)> &set, SQLResult *pRc = nullptr) {
    Command cmd(conn.p);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and compile only
    // in functions that return void.
    EXPECT_EQ(cmd.Prepare(sql, count), 0);
    set(cmd);
    TraceLog log;
    // The log goes in after Prepare and the setters and comes out before the cursor is released,
    // so it holds the calls of this one execution.
    log.Install(conn.p);
    Cursor cur;
    SQLResult rc = cmd.Execute(&cur);
    log.Remove(conn.p);
    if (pRc) *pRc = rc;
    auto statements = log.Statements();
    // Anything but exactly one statement gives the result code in angle brackets, such as "<9>"
    // when a parameter is unset. No expected text has that form, so the comparison fails and shows
    // the code.
    if (statements.size() != 1) return "<" + std::to_string(rc) + ">";
    return statements[0];
  }

  Connection conn;
};

TEST_F(ParamText, InsertExampleSendsTheLiteralsOfEveryValue) {
  Command cmd(conn.p);
  cmd.Ok(
      "CREATE TEMPORARY TABLE t (id INT, name VARCHAR(20), made DATE, price DOUBLE, "
      "note VARCHAR(20))");
  ASSERT_EQ(cmd.Prepare("INSERT INTO t (id, name, made, price, note) VALUES (?, ?, ?, ?, ?)", 5),
            0);
  const double price = 0.25;
  ASSERT_EQ(cmd.SetInt(1, 42), 0);
  ASSERT_EQ(cmd.SetText(2, "abc"), 0);
  // A date is passed as a 4 byte day number; 738950 comes out as '2024-3-5', with month and day
  // not padded.
  ASSERT_EQ(cmd.Set(3, ltDATE, &kDay, 4), 0);
  ASSERT_EQ(cmd.Set(4, ltDOUBLE, &price, 8), 0);
  ASSERT_EQ(cmd.SetNull(5, ltSTRING), 0);
  TraceLog log;
  log.Install(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  log.Remove(conn.p);
  // An INSERT has no result set, so Execute succeeds and leaves the cursor pointer null.
  EXPECT_EQ(cur.p, nullptr);
  // Five parameters but four escape calls: NULL is written as a bare word and has nothing to
  // escape. The other values, numbers included, are escaped and quoted before the text is sent.
  // 0.25 is exact in six decimals, so it goes out as 0.250000.
  const std::vector<std::string> expected = {
      kEscape,
      kEscape,
      kEscape,
      kEscape,
      "INSERT INTO t (id, name, made, price, note) VALUES ('42', 'abc', '2024-3-5', '0.250000', "
      "NULL)",
      kRealQuery,
      kFieldCount};
  EXPECT_EQ(log.texts, expected);
  int32_t rows = 0;
  EXPECT_EQ(cmd.p->getRowsAffected(&rows), 0);
  EXPECT_EQ(rows, 1);
}

TEST_F(ParamText, SelectExampleTracesEveryStep) {
  Command setup(conn.p);
  setup.Ok("CREATE TEMPORARY TABLE t (id INT, name VARCHAR(20))");
  setup.Ok("INSERT INTO t VALUES (42, 'x'), (43, 'y')");
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT id, name FROM t WHERE id = ?", 1), 0);
  ASSERT_EQ(cmd.SetInt(1, 42), 0);
  TraceLog log;
  log.Install(conn.p);
  {
    // The inner block releases the cursor while the log is still installed; without it the closing
    // kFreeResult would be missing from the trace.
    Cursor cur;
    ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
    ASSERT_NE(cur.p, nullptr);
    EXPECT_EQ(cur.p->next(), 0);
    // 10 is the end of the rows, not an error: id 42 matches one row, so the second next finds
    // nothing.
    EXPECT_EQ(cur.p->next(), 10);
  }
  log.Remove(conn.p);
  // The list is in call order. Lengths are asked for once although rows are fetched twice, because
  // the second fetch returns no row.
  const std::vector<std::string> expected = {kEscape,      "SELECT id, name FROM t WHERE id = '42'",
                                             kRealQuery,   kFieldCount,
                                             kStoreResult, kFetchField,
                                             kFetchRow,    kFetchLengths,
                                             kFetchRow,    kFreeResult};
  EXPECT_EQ(log.texts, expected);
}

TEST_F(ParamText, LiteralsOfEachKindOfValue) {
  // These show when six decimals are enough. 3.0 goes out as 3.000000, but 0.1234567891 would lose
  // digits and gets 17 significant ones instead. The negative and the very small value take the
  // exponent form; six decimals would turn 1e-7 into 0.000000.
  const double minus = -2.5, tiny = 1e-7, three = 3.0, precise = 0.1234567891;
  const FMTBcd zero = {3, 2, {0}};
  // The high bit of the second byte is the sign and the low bits are the scale, so 0x81 means
  // negative with one decimal. The digits are packed two to a byte: 0x05 is 0 and 5, which gives
  // -0.5.
  const FMTBcd negative = {2, 0x81, {0x05}};
  const SQLLTIMESTAMP ts = {2024, 3, 5, 10, 20, 30, 500};
  // Times are milliseconds since midnight: 9:05:07 is 32707 seconds, so this is 32707250 and
  // becomes '9:5:7.250'. The next value lacks the 250 and is sent without a fraction.
  const int32_t time = ((9 * 60 + 5) * 60 + 7) * 1000 + 250;
  const int32_t wholeTime = ((9 * 60 + 5) * 60 + 7) * 1000;
  const int16_t i16 = -7;
  // The smallest int64 is written as a subtraction because 9223372036854775808 does not fit a long
  // long, so the minus sign cannot simply be put before it.
  const int64_t i64 = -9223372036854775807LL - 1;
  const float single = 0.1f;
  const std::u16string wide = u"abc";
  // The setters capture the values above by reference and run inside Sent, so those values have to
  // outlive the loop below. Only the text sent is compared: a row whose statement the server
  // refuses, such as the one with a marker left over, still passes.
  struct Case {
    const char *name;
    std::string sql;
    unsigned short count;
    std::function<void(Command &)> set;
    std::string expected;
  } const cases[] = {
      {"marker in a quoted text", "SELECT '?' , ?", 1, [](Command &c) { c.SetInt(1, 7); },
       "SELECT '?' , '7'"},
      {"quote escaped", "SELECT ?", 1, [](Command &c) { c.SetText(1, "O'Brien"); },
       "SELECT 'O\\'Brien'"},
      {"empty text", "SELECT ?", 1, [](Command &c) { c.SetText(1, ""); }, "SELECT ''"},
      {"fewer markers", "SELECT ?", 2,
       [](Command &c) {
         // Values go to markers from left to right, and a count that differs from the markers is
         // not refused. Here the second value has no marker and is dropped; in the next row the
         // second marker has no value and stays as "?".
         c.SetInt(1, 1);
         c.SetInt(2, 2);
       },
       "SELECT '1'"},
      {"more markers", "SELECT ?, ?", 1, [](Command &c) { c.SetInt(1, 1); }, "SELECT '1', ?"},
      {"negative double", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltDOUBLE, &minus, 8); },
       "SELECT '-2.50000000000000000e+00'"},
      {"small double", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltDOUBLE, &tiny, 8); },
       "SELECT '9.99999999999999955e-08'"},
      {"whole double", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltDOUBLE, &three, 8); },
       "SELECT '3.000000'"},
      {"double beyond six decimals", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltDOUBLE, &precise, 8); }, "SELECT '0.12345678910000001'"},
      {"single", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltSINGLE, &single, 4); },
       "SELECT '0.100000'"},
      {"decimal zero", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltBCD, &zero, sizeof zero, paramIN, 0, 3, 2); }, "SELECT '0.0'"},
      {"negative decimal", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltBCD, &negative, sizeof negative, paramIN, 0, 2, 1); },
       "SELECT '-0.5'"},
      {"timestamp with its milliseconds", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltTIMESTAMP, &ts, sizeof ts); },
       "SELECT '2024-3-5 10:20:30.500'"},
      {"time with milliseconds", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltTIME, &time, 4); },
       "SELECT '9:5:7.250'"},
      {"time in whole seconds", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltTIME, &wholeTime, 4); }, "SELECT '9:5:7'"},
      {"date", "SELECT ?", 1, [&](Command &c) { c.Set(1, ltDATE, &kDay, 4); }, "SELECT '2024-3-5'"},
      {"short and int64", "SELECT ?, ?", 2,
       [&](Command &c) {
         c.Set(1, ltINT16, &i16, 2);
         c.Set(2, ltINT64, &i64, 8);
       },
       "SELECT '-7', '-9223372036854775808'"},
      {"wide text on a latin1 connection", "SELECT ?", 1,
       [&](Command &c) { c.Set(1, ltWIDESTRING, wide.c_str(), 8); }, "SELECT _utf8mb4'abc'"},
      {"null input and null output", "SELECT ?, ?", 2,
       [](Command &c) {
         // NULL is written without quotes, since 'NULL' would be a text of four letters. A null
         // output parameter also takes up its marker.
         c.SetNull(1, ltINT32, paramIN);
         c.SetNull(2, ltINT32, paramOUT);
       },
       "SELECT NULL, NULL"},
      {"markers in comments", "SELECT ? /* ? */, ? -- ?\n, ? # ?\n", 3,
       [](Command &c) {
         // Six question marks but three values: those inside the comments are copied as they
         // stand. The line feed ends the "--" and "#" comments, so the marker on the next line
         // counts again.
         c.SetInt(1, 1);
         c.SetInt(2, 2);
         c.SetInt(3, 3);
       },
       "SELECT '1' /* ? */, '2' -- ?\n, '3' # ?\n"},
      {"markers in names", "SELECT ? AS `?`, ? AS \"?\"", 2,
       [](Command &c) {
         // Question marks inside backquotes or double quotes belong to a name or text and use up
         // no value.
         c.SetInt(1, 1);
         c.SetInt(2, 2);
       },
       "SELECT '1' AS `?`, '2' AS \"?\""},
      {"executed comment", "SELECT 1 /*!50000 + ? */", 1, [](Command &c) { c.SetInt(1, 2); },
       "SELECT 1 /*!50000 + '2' */"},
      {"comment for a later server", "SELECT 1 /*!999999 + ? */, ?", 1,
       [](Command &c) { c.SetInt(1, 2); }, "SELECT 1 /*!999999 + ? */, '2'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sent(c.sql, c.count, c.set), c.expected);
  }
}

TEST_F(ParamText, TrueIsSentAsOneAndLeftAsOne) {
  // The variable is not const because Set writes to the caller's buffer: any true value, here -1,
  // is normalized to 1 there as well as in the text.
  signed char value = -1;
  EXPECT_EQ(Sent("SELECT ?", 1, [&](Command &c) { EXPECT_EQ(c.Set(1, ltBOOL, &value, 1), 0); }),
            "SELECT '1'");
  EXPECT_EQ(value, 1);
}

TEST_F(ParamText, WideTextNeedsNoIntroducerOnAUtf8mb4Connection) {
  Connection utf8mb4;
  ASSERT_EQ(utf8mb4.Connect("utf8mb4"), 0);
  Command cmd(utf8mb4.p);
  ASSERT_EQ(cmd.Prepare("SELECT HEX(?)", 1), 0);
  const std::u16string wide = u"\U0001D11E";
  // The character lies outside the basic plane and takes two UTF-16 units; with the terminator
  // that makes 6 bytes.
  ASSERT_EQ(cmd.Set(1, ltWIDESTRING, wide.c_str(), 6), 0);
  TraceLog log;
  log.Install(utf8mb4.p);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  log.Remove(utf8mb4.p);
  ASSERT_EQ(log.Statements().size(), 1u);
  // The quote follows the parenthesis directly; with an introducer _utf8mb4 would stand between
  // them.
  EXPECT_EQ(log.Statements()[0].substr(0, 12), "SELECT HEX('");
  ASSERT_EQ(cur.p->next(), 0);
  // HEX is computed by the server, so this shows the character arrived as one 4 byte UTF-8
  // sequence and not as two converted surrogates.
  EXPECT_EQ(Bytes(cur.p, 1), "F09D849E");
}

TEST_F(ParamText, NoBackslashEscapesModeIsReadAtEachExecution) {
  // The mode is changed through a second command on the same connection, while cmd stays prepared.
  // The third round goes back to the first mode, so a mode remembered from Prepare or from an
  // earlier execution would fail.
  Command mode(conn.p);
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT 'a\\', ?, '?'", 1), 0);
  for (bool bNoBackslash : {false, true, false}) {
    SCOPED_TRACE(bNoBackslash);
    mode.Ok(bNoBackslash
                ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    // Set in each round, because releasing the cursor of the round before closes the command and
    // unsets its parameters.
    ASSERT_EQ(cmd.SetText(1, "it's \\"), 0);
    TraceLog log;
    log.Install(conn.p);
    Cursor cur;
    SQLResult rc = cmd.Execute(&cur);
    log.Remove(conn.p);
    ASSERT_EQ(log.Statements().size(), 1u);
    if (bNoBackslash) {
      // The backslash ends nothing, so the first "?" is the marker; the library doubles quotes.
      EXPECT_EQ(log.Statements()[0], "SELECT 'a\\', 'it''s \\', '?'");
      ASSERT_EQ(rc, 0) << cmd.Error();
      ASSERT_EQ(cur.p->next(), 0);
      EXPECT_EQ(Bytes(cur.p, 1), "a\\");
      EXPECT_EQ(Bytes(cur.p, 2), "it's \\");
      EXPECT_EQ(Bytes(cur.p, 3), "?");
    } else {
      // "a\', ?, " is one text; the marker is the one inside the last quotes.
      EXPECT_EQ(log.Statements()[0], "SELECT 'a\\', ?, ''it\\'s \\\\''");
      // The server reads the doubled quotes on both sides of the value as quotes within the text,
      // so the text never ends and the statement is refused.
      EXPECT_NE(rc, 0);
    }
  }
}

TEST_F(ParamText, RefusedValuesLeaveTheParameterUnset) {
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT ?", 1), 0);
  const double nan = NAN;
  const float inf = INFINITY;
  const FMTBcd scaleAbovePrecision = {2, 3, {0x12}};
  // 65 digits is one more than the 64 that the 32 packed bytes of an FMTBcd can hold.
  const FMTBcd tooLong = {65, 0, {0}};
  // 24 hours in milliseconds, the first value past the end of a day; 86399999 would be the last
  // one within it.
  const int32_t lateTime = 86400000;
  const int32_t value = 5;
  // The codes tell the causes apart: 8 for a parameter number outside 1 to the count, 9 for a
  // missing buffer, 7 for a number without a valid literal, 6 for a time out of range. A null
  // boolean needs its buffer too.
  struct Case {
    const char *name;
    std::function<SQLResult()> set;
    SQLResult expected;
  } const cases[] = {
      {"number 0", [&] { return cmd.SetInt(0, 1); }, 8},
      {"number above the count", [&] { return cmd.SetInt(2, 1); }, 8},
      {"no buffer", [&] { return cmd.Set(1, ltINT32, nullptr, 4); }, 9},
      {"no buffer for a null boolean",
       [&] { return cmd.p->setParameter(1, 0, paramIN, ltBOOL, 0, 0, 0, 1, nullptr, 1); }, 9},
      {"NaN", [&] { return cmd.Set(1, ltDOUBLE, &nan, 8); }, 7},
      {"infinite single", [&] { return cmd.Set(1, ltSINGLE, &inf, 4); }, 7},
      {"scale above precision", [&] { return cmd.Set(1, ltBCD, &scaleAbovePrecision, 34); }, 7},
      {"65 digits", [&] { return cmd.Set(1, ltBCD, &tooLong, 34); }, 7},
      {"time of 24 hours", [&] { return cmd.Set(1, ltTIME, &lateTime, 4); }, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(), c.expected);
    // All rows share one command, so a refused value that counted as set would also let the rows
    // after it execute.
    EXPECT_EQ(cmd.Execute(), 9) << "the parameter does not count as set";
  }
  // A length that does not match still counts as set; so does a type without a literal.
  EXPECT_EQ(cmd.Set(1, ltDOUBLE, &nan, 4), 14);
  EXPECT_EQ(cmd.Set(1, ltTIMESTAMPOFFSET, &value, 4), 3);
  EXPECT_EQ(cmd.SetInt(1, value), 0);
  Cursor cur;
  EXPECT_EQ(cmd.Execute(&cur), 0);
}

TEST_F(ParamText, EveryParameterMustBeSetAgainAfterClose) {
  Command setup(conn.p);
  setup.Ok("CREATE TEMPORARY TABLE par_again (a INT, b INT)");
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("INSERT INTO par_again VALUES (?, ?)", 2), 0);
  EXPECT_EQ(cmd.Execute(), 9);
  ASSERT_EQ(cmd.SetInt(1, 1), 0);
  EXPECT_EQ(cmd.Execute(), 9);
  // The refused execution keeps what was set: parameter 1 is not set again after the next refusal,
  // yet setting parameter 2 is then enough.
  ASSERT_EQ(cmd.SetInt(1, 1), 0);
  EXPECT_EQ(cmd.Execute(), 9) << "setting one twice counts once";
  ASSERT_EQ(cmd.SetInt(2, 2), 0);
  EXPECT_EQ(cmd.Execute(), 0) << cmd.Error();
  // Two executions with the same values store the row (1, 2) twice, which the SELECT below relies
  // on.
  EXPECT_EQ(cmd.Execute(), 0) << "without a close the values stay bound";
  EXPECT_EQ(cmd.p->close(), 0);
  EXPECT_EQ(cmd.Execute(), 9);
  // The order of setting does not matter: 2 before 1 works as well, and stores the row (4, 3).
  ASSERT_EQ(cmd.SetInt(2, 3), 0);
  EXPECT_EQ(cmd.Execute(), 9);
  ASSERT_EQ(cmd.SetInt(1, 4), 0);
  EXPECT_EQ(cmd.Execute(), 0);

  // The last release of a cursor closes the command.
  Command sel(conn.p);
  ASSERT_EQ(sel.Prepare("SELECT a, b FROM par_again WHERE a = ? ORDER BY b", 1), 0);
  ASSERT_EQ(sel.SetInt(1, 1), 0);
  {
    Cursor cur;
    ASSERT_EQ(sel.Execute(&cur), 0);
    int32_t b = 0;
    BOOL isNull = 1;
    ASSERT_EQ(cur.p->next(), 0);
    ASSERT_EQ(cur.p->getLong(2, &b, &isNull), 0);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(cur.p->next(), 0);
    EXPECT_EQ(cur.p->next(), 10);
  }
  // The cursor went out of scope above, which closed the command just as the explicit close did,
  // so the value has to be set again.
  EXPECT_EQ(sel.Execute(), 9);
  ASSERT_EQ(sel.SetInt(1, 4), 0);
  Cursor cur;
  EXPECT_EQ(sel.Execute(&cur), 0);
}

TEST_F(ParamText, CommandOptions) {
  Command cmd(conn.p);
  EXPECT_EQ(cmd.p->setOption(eCommRowsetSize, 100), 5);
  EXPECT_EQ(cmd.p->setOption(eCommBlobSize, 4096), 0);
  // 77 marks the variable: a refused getOption has to leave it untouched.
  LONGP value = 77;
  short len = 0;
  EXPECT_EQ(cmd.p->getOption(eCommStoredProc, &value, 8, &len), 5);
  EXPECT_EQ(cmd.p->getOption(eCommBlobSize, &value, 8, &len), 5);
  EXPECT_EQ(value, 77);

  // Only the low 32 bits count: 2 to the 32 is not a procedure call.
  EXPECT_EQ(cmd.p->setOption(eCommStoredProc, LONGP(1) << 32), 0);
  // With the procedure option off, the text is sent as it stands instead of being taken for a
  // procedure name.
  ASSERT_EQ(cmd.Prepare("SELECT 5", 0), 0);
  TraceLog log;
  log.Install(conn.p);
  {
    Cursor cur;
    ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
    ASSERT_NE(cur.p, nullptr);
  }
  log.Remove(conn.p);
  ASSERT_EQ(log.Statements().size(), 1u);
  EXPECT_EQ(log.Statements()[0], "SELECT 5");

  // The qualified name is split at its dots into catalog, schema and object; the quoted object
  // name comes back without quotes here.
  Wide name("db1.sch.tab");
  EXPECT_EQ(cmd.p->setOption(eCommQualifiedName, name.L()), 0);
  struct Case {
    eSQLCommandOption option;
    const char *expected;
  } const cases[] = {{eCommQualifiedName, "db1.sch.tab"},
                     {eCommCatalogName, "db1"},
                     {eCommSchemaName, "sch"},
                     {eCommObjectName, "tab"},
                     {eCommQuotedObjectName, "tab"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    // The first unit is preset to 0xFFFF, so a call that writes nothing cannot pass for an empty
    // name.
    unsigned short buffer[300] = {0xFFFF};
    short length = -1;
    EXPECT_EQ(cmd.p->getOption(c.option, reinterpret_cast<pLONGP>(buffer), 200, &length), 0);
    EXPECT_EQ(zeltest::utf8(buffer), c.expected);
    // The length is in bytes and leaves out the terminator: "db1" gives 6 and the full name of 11
    // characters gives 22.
    EXPECT_EQ(length, short(2 * strlen(c.expected)));
  }
  Wide tooLong(std::string(257, 'x'));
  EXPECT_EQ(cmd.p->setOption(eCommQualifiedName, tooLong.L()), 14);
}

}  // namespace
}  // namespace partest
