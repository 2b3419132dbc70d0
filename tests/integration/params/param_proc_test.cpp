// Stored procedures through user variables: the worked example, IN, OUT, INOUT and RET-style
// parameters, result sets with and without output parameters, NULL output values, every way an
// output value is read back, re-execution, and failures inside the call; under every connection
// profile (ANSI and Unicode, stored and streamed).
#include <gtest/gtest.h>
#include <string.h>

#include "paramenv.h"

namespace partest {
namespace {

// Calls stored procedures on a live server and checks what getParameter hands back afterwards.
// SetUp connects with the profile under test and creates these procedures again, so a test starts
// from known definitions. A test marks a Command as a procedure call through Procedure, gives a
// value or an Out placeholder to each parameter, executes, and only then reads the outputs. Row
// queries the same connection, which shows the user variables the call used and that the
// connection is free again. Parameters count from 1 but their variables from @arg0, so parameter 3
// is @arg2.
const char *const kProcedures[] = {
    "CREATE OR REPLACE PROCEDURE get_total(IN a INT, OUT b INT, INOUT c VARCHAR(10)) "
    "BEGIN SET b = a * 6; SET c = CONCAT(c, 'y'); END",
    "CREATE OR REPLACE PROCEDURE par_rows() SELECT 1 AS a UNION SELECT 2",
    "CREATE OR REPLACE PROCEDURE par_in_rows(IN n INT) SELECT n, n + 1",
    "CREATE OR REPLACE PROCEDURE par_multi(OUT o INT) BEGIN SELECT 1; SELECT 2, 3; SET o = 9; END",
    "CREATE OR REPLACE PROCEDURE par_null(OUT o INT, OUT s VARCHAR(5)) "
    "BEGIN SET o = NULL; SET s = NULL; END",
    "CREATE OR REPLACE PROCEDURE par_ret(OUT r INT, IN a INT) SET r = a + 1",
    "CREATE OR REPLACE PROCEDURE par_eleven(IN a1 INT, IN a2 INT, IN a3 INT, IN a4 INT, "
    "IN a5 INT, IN a6 INT, IN a7 INT, IN a8 INT, IN a9 INT, IN a10 INT, OUT o INT) "
    "SET o = a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10",
    "CREATE OR REPLACE PROCEDURE par_values(OUT d DOUBLE, OUT m DECIMAL(9,0), OUT s VARCHAR(20), "
    "OUT ts DATETIME, OUT dt DATE, OUT t TIME, OUT i64 BIGINT, OUT f FLOAT, OUT b TINYINT, "
    "OUT i16 SMALLINT) BEGIN SET d = 12.5; SET m = 123456789; SET s = 'abcdefghij'; "
    "SET ts = '2024-03-05 10:20:30'; SET dt = '2024-03-05'; SET t = '09:05:07'; "
    "SET i64 = -9223372036854775808; SET f = 0.5; SET b = -3; SET i16 = -300; END",
    "CREATE OR REPLACE PROCEDURE par_bytes(IN x BLOB, OUT y BLOB, OUT z VARBINARY(300)) "
    "BEGIN SET y = x; SET z = x; END",
    "CREATE OR REPLACE PROCEDURE par_fail(OUT o INT) "
    "BEGIN SELECT 1; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'par boom'; END",
    "CREATE OR REPLACE PROCEDURE par_longtime(OUT t TIME) SET t = '25:00:00'",
};

class ParamProc : public ::testing::TestWithParam<Profile> {
 protected:
  // Procedures are permanent objects, not temporary ones, so the fixture insists on a database of
  // its own before it connects. CREATE OR REPLACE lets the next test run the same list over what
  // the last one left. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(OwnDatabase().empty());
    ASSERT_EQ(conn.Connect(GetParam(), OwnDatabase()), 0);
    Command cmd(conn.p);
    for (const char *sql : kProcedures) cmd.Ok(sql);
  }
  bool Unicode() const { return GetParam().unicode; }
  // A procedure command prepared with count parameters.
  void Procedure(Command &cmd, const char *name, unsigned short count) {
    // The option is set before Prepare because the text that follows is a bare procedure name, not
    // a statement. An ASSERT that fails in this helper returns from the helper only; the calling
    // test goes on.
    ASSERT_EQ(cmd.p->setOption(eCommStoredProc, 1), 0);
    ASSERT_EQ(cmd.Prepare(name, count), 0);
  }
  // An output parameter's placeholder, as the command adapter sets it before each execution.
  SQLResult Out(Command &cmd, unsigned short n, unsigned short type, STMTParamType dir = paramOUT,
                int32_t precision = 0) {
    // Static, so the pointer given to Set still points to valid memory after Out returns. The 64
    // bytes cover the largest size chosen below, 34 for ltBCD; a larger type would need a larger
    // array.
    static const unsigned char zeros[64] = {};
    // The sizes of the fixed-size types, 8 for the others (the framework's table).
    uint32_t size = 8;
    // ltDOUBLE and ltINT64 really are 8 bytes and fall through to the default. For ltSTRING,
    // ltBLOB and ltVARBYTES the 8 is a placeholder and no limit: par_values returns ten characters
    // and par_bytes 256 bytes through parameters set this way.
    switch (type) {
      case ltDATE:
      case ltINT32:
      case ltTIME:
      case ltSINGLE:
        size = 4;
        break;
      case ltBOOL:
      case ltINT16:
        size = 2;
        break;
      case ltBCD:
        size = 34;
        break;
      case ltTIMESTAMP:
        size = 16;
        break;
      case ltINT8:
        size = 1;
        break;
    }
    return cmd.Set(n, type, zeros, size, dir, 0, precision);
  }
  // The first row of a query, each value as text.
  std::vector<std::string> Row(const std::string &sql) {
    // A second Command on the same connection is needed, because user variables belong to the
    // session. The checks are EXPECT, since ASSERT cannot be used in a function that returns a
    // value; a failed query or an empty result gives an empty vector, which then fails the
    // caller's comparison.
    Command cmd(conn.p);
    Cursor cur;
    std::vector<std::string> out;
    EXPECT_EQ(cmd.Run(sql, &cur), 0) << cmd.Error();
    if (!cur.p || cur.p->next() != 0) return out;
    unsigned short n = 0;
    cur.p->getColumnCount(&n);
    for (unsigned short c = 1; c <= n; ++c) out.push_back(Bytes(cur.p, c));
    return out;
  }
  Connection conn;
};

// With a = 7 the procedure sets b = 7 * 6 = 42 and turns c from "x" into "xy". The trace is
// installed around the first Execute alone, so the later Row queries do not appear in it.
TEST_P(ParamProc, WorkedExampleReadsOutputValuesBack) {
  Command cmd(conn.p);
  Procedure(cmd, "get_total", 3);
  ASSERT_EQ(cmd.SetInt(1, 7), 0);
  ASSERT_EQ(cmd.SetInt(2, 0, paramOUT), 0);
  ASSERT_EQ(cmd.SetText(3, "x", paramINOUT), 0);
  TraceLog log;
  log.Install(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  log.Remove(conn.p);
  // get_total selects nothing, so the caller gets no cursor; the result of the read-back is used
  // up internally and must not show here.
  EXPECT_EQ(cur.p, nullptr);
  // Every statement is announced by the procedure's name: assignment, call, read-back.
  const std::vector<std::string> expected = {"get_total", kRealQuery,  "get_total",
                                             kRealQuery,  "get_total", kRealQuery};
  EXPECT_EQ(log.texts, expected);

  // The indicator starts at 5, which is neither 0 (a value) nor -1 (NULL), so a getParameter that
  // leaves it unwritten is noticed.
  int32_t value = 0, ind = 5;
  EXPECT_EQ(cmd.p->getParameter(2, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ind, 0);
  if (Unicode()) {
    unsigned short text[8];
    EXPECT_EQ(cmd.p->getParameter(3, 0, text, sizeof text, &ind), 0);
    EXPECT_EQ(zeltest::utf8(text), "xy");
  } else {
    char text[8];
    EXPECT_EQ(cmd.p->getParameter(3, 0, text, sizeof text, &ind), 0);
    EXPECT_STREQ(text, "xy");
  }
  // The variables hold what the statements gave them.
  EXPECT_EQ(Row("SELECT @arg0, @arg1, @arg2, @arg3 IS NULL"),
            (std::vector<std::string>{"7", "42", "xy", "1"}));

  // Executed again without new values: the records send what was read back.
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  // The second run sends 7, 42 and "xy". The OUT value is computed afresh and stays 42, while the
  // INOUT text grows by one more "y" to "xyy".
  EXPECT_EQ(cmd.p->getParameter(2, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(Row("SELECT @arg2"), (std::vector<std::string>{"xyy"}));
}

// par_rows takes nothing, so the call is its only statement and its first row holds 1. par_in_rows
// gets 5, which costs one assignment before the call, and its row starts with 5.
TEST_P(ParamProc, ProceduresWithoutOutputParametersHandOutTheirRows) {
  struct Case {
    const char *name;
    unsigned short count;
    int32_t first;
    size_t statements;
  } const cases[] = {{"par_rows", 0, 1, 1}, {"par_in_rows", 1, 5, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd(conn.p);
    Procedure(cmd, c.name, c.count);
    if (c.count) {
      ASSERT_EQ(cmd.SetInt(1, 5), 0);
    }
    TraceLog log;
    log.Install(conn.p);
    {
      // The cursor lives in a block of its own, so it is gone before the next statement is sent.
      // par_rows still has its second row unread at that point, which is the case the SELECT 3
      // below is meant to cover.
      Cursor cur;
      ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
      ASSERT_NE(cur.p, nullptr);
      ASSERT_EQ(cur.p->next(), 0);
      int32_t v = 0;
      BOOL isNull = 1;
      EXPECT_EQ(cur.p->getLong(1, &v, &isNull), 0);
      EXPECT_EQ(v, c.first);
    }
    log.Remove(conn.p);
    // No read-back: only the call (and the assignment before it) was sent.
    EXPECT_EQ(log.Statements(), std::vector<std::string>(c.statements, c.name));
    // The results the call left are drained: the connection takes the next statement.
    EXPECT_EQ(Row("SELECT 3"), (std::vector<std::string>{"3"}));
  }
}

// Four procedures share one connection, value and ind, so a stale value from an earlier part could
// pass for a new one; the numbers are chosen to differ from what was left before.
TEST_P(ParamProc, OutputParametersAfterSeveralResultsNullsAndReturnValues) {
  Command multi(conn.p);
  Procedure(multi, "par_multi", 1);
  ASSERT_EQ(Out(multi, 1, ltINT32), 0);
  Cursor cur;
  ASSERT_EQ(multi.Execute(&cur), 0) << multi.Error();
  // par_multi sets o only after both of its SELECTs. Reading 9 below therefore shows that the call
  // ran to its end although the caller still holds the first result set.
  EXPECT_NE(cur.p, nullptr) << "the call's first result set";
  int32_t value = 0, ind = 5;
  EXPECT_EQ(multi.p->getParameter(1, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(Row("SELECT 4"), (std::vector<std::string>{"4"}));

  Command nulls(conn.p);
  Procedure(nulls, "par_null", 2);
  ASSERT_EQ(Out(nulls, 1, ltINT32), 0);
  ASSERT_EQ(Out(nulls, 2, ltSTRING), 0);
  ASSERT_EQ(nulls.Execute(), 0) << nulls.Error();
  // A NULL output is a successful read: code 0, indicator -1, buffer untouched. The 77 and the
  // "keep" below are there to reveal a write.
  value = 77;
  EXPECT_EQ(nulls.p->getParameter(1, 0, &value, 4, &ind), 0);
  EXPECT_EQ(ind, -1);
  EXPECT_EQ(value, 77) << "nothing is written for NULL";
  char text[8] = "keep";
  EXPECT_EQ(nulls.p->getParameter(2, 0, text, sizeof text, &ind), 0);
  EXPECT_EQ(ind, -1);
  EXPECT_STREQ(text, "keep");

  Command ret(conn.p);
  Procedure(ret, "par_ret", 2);
  // The paramRET parameter takes the place of the procedure's first OUT parameter, so the input is
  // number 2 and 41 + 1 comes back in number 1.
  ASSERT_EQ(Out(ret, 1, ltINT32, paramRET), 0);
  ASSERT_EQ(ret.SetInt(2, 41), 0);
  ASSERT_EQ(ret.Execute(), 0) << ret.Error();
  EXPECT_EQ(ret.p->getParameter(1, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ind, 0);

  Command eleven(conn.p);
  Procedure(eleven, "par_eleven", 11);
  for (unsigned short i = 1; i <= 10; ++i) ASSERT_EQ(eleven.SetInt(i, i), 0);
  ASSERT_EQ(Out(eleven, 11, ltINT32), 0);
  ASSERT_EQ(eleven.Execute(), 0) << eleven.Error();
  EXPECT_EQ(eleven.p->getParameter(11, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 55);
  // Eleven parameters reach a two-digit variable name. The inputs 1 to 10 add up to 55 in @arg10,
  // while @arg1 followed by a stray 0 would not give that.
  EXPECT_EQ(Row("SELECT @arg9, @arg10"), (std::vector<std::string>{"10", "55"}));
  // Valid numbers here are 1 to 11; the one below and the one above are both refused with code 8.
  EXPECT_EQ(eleven.p->getParameter(0, 0, &value, 4, &ind), 8);
  EXPECT_EQ(eleven.p->getParameter(12, 0, &value, 4, &ind), 8);
}

// The buffer size takes part in choosing the form: parameter 1 is read as a double into 8 bytes
// and as a decimal into 34, and parameter 2 as an integer into 4 bytes and as a decimal into 34.
TEST_P(ParamProc, OutputValuesInEveryForm) {
  Command cmd(conn.p);
  Procedure(cmd, "par_values", 10);
  ASSERT_EQ(Out(cmd, 1, ltDOUBLE), 0);
  ASSERT_EQ(Out(cmd, 2, ltBCD, paramOUT, 9), 0);
  ASSERT_EQ(Out(cmd, 3, ltSTRING), 0);
  ASSERT_EQ(Out(cmd, 4, ltTIMESTAMP), 0);
  ASSERT_EQ(Out(cmd, 5, ltDATE), 0);
  ASSERT_EQ(Out(cmd, 6, ltTIME), 0);
  ASSERT_EQ(Out(cmd, 7, ltINT64), 0);
  ASSERT_EQ(Out(cmd, 8, ltSINGLE), 0);
  ASSERT_EQ(Out(cmd, 9, ltINT8), 0);
  ASSERT_EQ(Out(cmd, 10, ltINT16), 0);
  ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
  int32_t ind = 5;

  double d = 0;
  EXPECT_EQ(cmd.p->getParameter(1, 0, &d, 8, &ind), 0);
  EXPECT_EQ(d, 12.5);
  FMTBcd bcd{};
  EXPECT_EQ(cmd.p->getParameter(1, 0, &bcd, 34, &ind), 0);
  // 12.5 has three digits, one of them after the point, packed two to a byte with a zero filling
  // the last half: 0x12, 0x50. All 34 bytes are compared, so the unused tail must be zero too.
  const FMTBcd twelveAndAHalf = {3, 1, {0x12, 0x50}};
  EXPECT_EQ(memcmp(&bcd, &twelveAndAHalf, 34), 0);

  // A decimal of precision 9 is kept as a 32-bit integer, and given as a decimal to a
  // decimal-sized buffer.
  int32_t i32 = 0;
  EXPECT_EQ(cmd.p->getParameter(2, 0, &i32, 4, &ind), 0);
  EXPECT_EQ(i32, 123456789);
  EXPECT_EQ(cmd.p->getParameter(2, 0, &bcd, 34, &ind), 0);
  // The same buffer held 12.5 before, so this also checks that the old content is fully replaced.
  // Nine digits need five bytes, the last being 0x90.
  const FMTBcd nineDigits = {9, 0, {0x12, 0x34, 0x56, 0x78, 0x90}};
  EXPECT_EQ(memcmp(&bcd, &nineDigits, 34), 0);

  if (Unicode()) {
    unsigned short wide[12];
    memset(wide, 0xFF, sizeof wide);
    // Sizes are in bytes, not characters: 10 bytes are five units, and 22 are the ten characters
    // plus terminator. Text that does not fit is cut and still returns 0, unlike the fixed-size
    // values at the end of this test.
    EXPECT_EQ(cmd.p->getParameter(3, 0, wide, 10, &ind), 0);
    EXPECT_EQ(zeltest::utf8(wide), "abcd") << "five units, the last the terminator";
    EXPECT_EQ(wide[5], 0xFFFF) << "nothing beyond the buffer";
    EXPECT_EQ(cmd.p->getParameter(3, 0, wide, 22, &ind), 0);
    EXPECT_EQ(zeltest::utf8(wide), "abcdefghij");
  } else {
    char text[12];
    memset(text, 'X', sizeof text);
    EXPECT_EQ(cmd.p->getParameter(3, 0, text, 5, &ind), 0);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(text[5], 'X');
    EXPECT_EQ(cmd.p->getParameter(3, 0, text, 11, &ind), 0);
    EXPECT_STREQ(text, "abcdefghij");
  }

  SQLLTIMESTAMP ts{};
  EXPECT_EQ(cmd.p->getParameter(4, 0, &ts, sizeof ts, &ind), 0);
  const SQLLTIMESTAMP tsExpected = {2024, 3, 5, 10, 20, 30, 0};
  EXPECT_EQ(memcmp(&ts, &tsExpected, sizeof ts), 0);
  int32_t day = 0, time = 0;
  EXPECT_EQ(cmd.p->getParameter(5, 0, &day, 4, &ind), 0);
  // Days are counted with 1 January of year 1 as day 1, which makes 5 March 2024 day 738950.
  EXPECT_EQ(day, 738950);
  EXPECT_EQ(cmd.p->getParameter(6, 0, &time, 4, &ind), 0);
  // Milliseconds since midnight: 09:05:07 is 32707 seconds, so 32707000.
  EXPECT_EQ(time, ((9 * 60 + 5) * 60 + 7) * 1000);
  int64_t i64 = 0;
  EXPECT_EQ(cmd.p->getParameter(7, 0, &i64, 8, &ind), 0);
  EXPECT_EQ(i64, -9223372036854775807LL - 1);
  float f = 0;
  EXPECT_EQ(cmd.p->getParameter(8, 0, &f, 4, &ind), 0);
  EXPECT_EQ(f, 0.5f);
  signed char i8 = 0;
  EXPECT_EQ(cmd.p->getParameter(9, 0, &i8, 1, &ind), 0);
  EXPECT_EQ(i8, -3);
  short i16 = 0;
  EXPECT_EQ(cmd.p->getParameter(10, 0, &i16, 2, &ind), 0);
  EXPECT_EQ(i16, -300);

  // A fixed-size value is written whole or not at all.
  int64_t untouched = 0x1111111111111111LL;
  // Four bytes are too few for a 64-bit integer, and eight too few for the 16-byte timestamp
  // below; both give code 14 and leave the pattern as it was.
  EXPECT_EQ(cmd.p->getParameter(7, 0, &untouched, 4, &ind), 14);
  EXPECT_EQ(untouched, 0x1111111111111111LL);
  EXPECT_EQ(cmd.p->getParameter(4, 0, &untouched, 8, &ind), 14);
  EXPECT_EQ(untouched, 0x1111111111111111LL);
}

TEST_P(ParamProc, BytesComeBackByteForByte) {
  std::string bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  Command cmd(conn.p);
  Procedure(cmd, "par_bytes", 3);
  ASSERT_EQ(cmd.SetBytes(1, bytes), 0);
  ASSERT_EQ(Out(cmd, 2, ltBLOB), 0);
  ASSERT_EQ(Out(cmd, 3, ltVARBYTES), 0);
  ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
  int32_t ind = 5;
  std::string blob(300, 'X');
  // The buffer is larger than the value on purpose: 256 bytes arrive and the remaining 44 are
  // zeroed, not left as 'X'.
  EXPECT_EQ(cmd.p->getParameter(2, 0, &blob[0], 300, &ind), 0);
  EXPECT_EQ(blob.substr(0, 256), bytes);
  EXPECT_EQ(blob.substr(256), std::string(44, '\0'));
  std::string prefixed(300, 'X');
  // ltVARBYTES puts a two-byte length, low byte first, ahead of the data. A buffer of 102
  // therefore holds 100 data bytes, and the length tells the bytes delivered, not the 256 stored.
  EXPECT_EQ(cmd.p->getParameter(3, 0, &prefixed[0], 102, &ind), 0);
  EXPECT_EQ(uint8_t(prefixed[0]) | uint8_t(prefixed[1]) << 8, 100) << "the bytes that fit";
  EXPECT_EQ(prefixed.substr(2, 100), bytes.substr(0, 100));
  EXPECT_EQ(prefixed[102], 'X');
}

TEST_P(ParamProc, FailuresInsideTheCallAreReported) {
  Command missing(conn.p);
  Procedure(missing, "par_missing", 1);
  ASSERT_EQ(Out(missing, 1, ltINT32), 0);
  EXPECT_NE(missing.Execute(), 0);
  EXPECT_NE(missing.Error().find("par_missing"), std::string::npos) << missing.Error();

  // The call fails after its first result set: that is a failure of the call.
  Command fail(conn.p);
  Procedure(fail, "par_fail", 1);
  ASSERT_EQ(Out(fail, 1, ltINT32), 0);
  // The error comes only after a result set has already arrived, so Execute has to read past that
  // result to see it. The SELECT 6 afterwards shows that the failed call leaves the connection
  // usable.
  EXPECT_NE(fail.Execute(), 0);
  EXPECT_EQ(fail.Error(), "par boom");
  EXPECT_EQ(Row("SELECT 6"), (std::vector<std::string>{"6"}));

  // A time the caller's form cannot hold is not written.
  Command late(conn.p);
  Procedure(late, "par_longtime", 1);
  ASSERT_EQ(Out(late, 1, ltTIME), 0);
  ASSERT_EQ(late.Execute(), 0) << late.Error();
  int32_t time = 123, ind = 5;
  // 25:00:00 is a valid TIME for the server, so the execution succeeds and only this read fails,
  // with code 6.
  EXPECT_EQ(late.p->getParameter(1, 0, &time, 4, &ind), 6);
  EXPECT_EQ(time, 123);
}

INSTANTIATE_TEST_SUITE_P(Connections, ParamProc, ::testing::ValuesIn(Profiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           // The profile name becomes part of the test name, so names must be
                           // unique and use only letters, digits and underscores, as GoogleTest
                           // requires.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace partest
