// Parameters through the exports: a value of every type set with ZELWritableRow_Set* on a row
// described with ZELParameterRow_SetParameterType and judged by the server; output and in/out
// parameters of stored procedures read back through the row; ExecuteImmediate beside a prepared
// statement; parameter rows closed in any order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>

#include "flatenv.h"

namespace flattest {
namespace {

using Setter = std::function<ZELResult(void* row)>;

// Sends parameter values through a command's parameter row and lets the server or the row itself
// show what arrived. Each test prepares a text or a procedure name with its parameter count,
// creates a row, describes each ordinal, sets the input values and only then executes. The first
// group runs on an Ansi and a Unicode connection and reads the server's verdict from a reader; the
// second calls stored procedures made for each test and reads outputs from the row. Values last
// for one result, while descriptions stay with the prepared statement.
struct ParamCase {
  const char* name;
  int32_t type, subType;
  int64_t size, precision;
  int32_t scale;
  Setter set;
  const char* sql;       // one marker; the server's verdict in the first column
  std::string expected;  // ValueText of that column
  bool unicodeOnly;
};

// Digits are packed two to a byte, high half first: 0x12 0x34 0x50 holds 1 2 3 4 5 and a filler 0
// that the precision of 5 leaves out. Two decimal places make it 123.45.
FMTBcd Bcd12345() {
  FMTBcd b{};
  b.iPrecision = 5;
  b.iSignSpecialPlaces = 2;  // 123.45
  b.iFraction[0] = 0x12;
  b.iFraction[1] = 0x34;
  b.iFraction[2] = 0x50;
  return b;
}

std::vector<ParamCase> Cases() {
  // These buffers are static because the setters run after Cases has returned, and a lambda
  // without captures can still name them. The four bytes are ones that a text literal must escape
  // or could garble: NUL, quote, backslash and 0xFF, which HEX shows as 00275CFF.
  static BYTE bytes[] = {0x00, '\'', '\\', 0xFF};
  static char quoted[] = "O'Brien";
  static char empty[] = "";
  // The literal is split before the "e" because a hex escape takes every hex digit that follows,
  // and \x9Fe would be a single escape.
  static Wide wide("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  // Most cases compare on the server and expect "1", so a wrong conversion shows as "0". The time
  // is in milliseconds since midnight: 09:05:07 is 32707 seconds, or 32707000. The varbytes case
  // passes 99 and 7 where the blob case passes zeros and still expects the same four bytes, so
  // those two arguments must neither shift nor limit the data.
  return {
      {"int32", ltINT32, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetInt32(r, 0, -42); },
       "SELECT ? = -42", "1", false},
      {"int8", ltINT8, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetInt8(r, 0, -5); },
       "SELECT ? = -5", "1", false},
      {"int16", ltINT16, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetInt16(r, 0, -300); },
       "SELECT ? = -300", "1", false},
      {"int64", ltINT64, 0, 0, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetInt64(r, 0, INT64_MAX); },
       "SELECT ? = 9223372036854775807", "1", false},
      {"boolean", ltBOOL, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetBoolean(r, 0, 1); },
       "SELECT ? = 1", "1", false},
      {"single", ltSINGLE, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetSingle(r, 0, 0.5f); },
       "SELECT ? = 0.5", "1", false},
      {"double", ltDOUBLE, 0, 0, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetDouble(r, 0, -2.5); }, "SELECT ? = -2.5", "1",
       false},
      {"bcd, precision from the value", ltBCD, 0, 0, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetBcd(r, 0, Bcd12345()); },
       "SELECT ? = 123.45", "1", false},
      {"bcd, described", ltBCD, 0, 0, 10, 2,
       [](void* r) { return F().ZELWritableRow_SetBcd(r, 0, Bcd12345()); },
       "SELECT ? = 123.45", "1", false},
      {"date", ltDATE, 0, 0, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetDate(r, 0, DayNumber(2024, 3, 5)); },
       "SELECT CAST(? AS DATE) = '2024-03-05'", "1", false},
      {"time", ltTIME, 0, 0, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetTime(r, 0, ((9 * 60 + 5) * 60 + 7) * 1000); },
       "SELECT CAST(? AS TIME) = '09:05:07'", "1", false},
      {"timestamp", ltTIMESTAMP, 0, 0, 0, 0,
       [](void* r) {
         // The struct dies when the lambda returns, long before the command is executed, so the
         // setter has to take the value during the call. The 5 after the seconds does not disturb
         // the comparison, because CAST to a plain DATETIME keeps whole seconds.
         SQLLTIMESTAMP t{2024, 3, 5, 10, 20, 30, 5};
         return F().ZELWritableRow_SetTimeStamp(r, 0, &t);
       },
       "SELECT CAST(? AS DATETIME) = '2024-03-05 10:20:30'", "1", false},
      {"string with a quote", ltSTRING, 0, 20, 20, 0,
       [](void* r) { return F().ZELWritableRow_SetString(r, 0, quoted, 7); }, "SELECT ?",
       "O'Brien", false},
      {"empty string", ltSTRING, 0, 20, 20, 0,
       [](void* r) { return F().ZELWritableRow_SetString(r, 0, empty, 0); }, "SELECT ? = ''", "1",
       false},
      {"wide string", ltWIDESTRING, 0, 40, 20, 0,
       [](void* r) {
         // The length is given in bytes, two for each 16-bit unit, which is also why this case
         // describes a size of 40 for a precision of 20.
         return F().ZELWritableRow_SetWideString(r, 0, wide.W(),
                                               static_cast<int64_t>(wide.s.size() * 2));
       },
       "SELECT ?", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", true},
      {"varbytes", ltVARBYTES, 0, 4, 4, 0,
       [](void* r) { return F().ZELWritableRow_SetBytes(r, 0, 0, bytes, 99, 7, 4); },
       "SELECT HEX(?)", "00275CFF", false},
      {"blob", ltBLOB, subBINARY, 4, 0, 0,
       [](void* r) { return F().ZELWritableRow_SetBytes(r, 0, 0, bytes, 0, 0, 4); },
       "SELECT HEX(?)", "00275CFF", false},
      {"null", ltINT32, 0, 0, 0, 0, [](void* r) { return F().ZELWritableRow_SetNull(r, 0); },
       "SELECT ? IS NULL", "1", false},
  };
}

class FlatParams : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_EQ(0, session.Open(GetParam())); }
  Session session;
};

TEST_P(FlatParams, EveryTypeReachesTheServer) {
  for (const ParamCase& c : Cases()) {
    if (c.unicodeOnly && !GetParam()) continue;
    SCOPED_TRACE(c.name);
    Handle command, row, reader;
    session.Command(command);
    Wide sql(c.sql);
    ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 1));
    ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
    ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row.h), 0,
                                                    nullptr, 0, paramIN, c.type, c.subType,
                                                    c.size, c.precision, c.scale));
    ZELResult rc = c.set(row);
    // The setter failed on the row, so the row is asked for the message; after Execute it is the
    // command.
    ASSERT_EQ(0, rc) << Message(row, rc);

    // The command describes the parameter as the host did.
    int32_t count = 0, type = 0, subType = -1, scale = -1;
    // Subtype, precision, scale and nullable start at values no case expects, so an output the
    // call leaves unwritten fails the checks. The size is fetched but not compared.
    int64_t size = 0, precision = -1;
    BOOL32 nullable = 0;
    EXPECT_EQ(0, F().ZELCommand_GetParameterCount(command, &count));
    EXPECT_EQ(1, count);
    ASSERT_EQ(0, F().ZELCommand_GetParameterType(command, 0, &type, &subType, &size, &precision,
                                               &scale, &nullable));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.subType, subType);
    // The value is already set at this point, and it must not change the description: the first
    // bcd case carries five digits with two decimals, yet still reports the precision 0 and scale
    // 0 it was described with.
    EXPECT_EQ(c.precision, precision);
    EXPECT_EQ(c.scale, scale);
    EXPECT_EQ(1, nullable);

    rc = F().ZELCommand_Execute(command, reader.Out());
    ASSERT_EQ(0, rc) << Message(command, rc);
    ASSERT_NE(nullptr, reader.h);
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    EXPECT_EQ(c.expected, ValueText(reader, 0));
  }
}

TEST_P(FlatParams, TypesTheDriverCannotSendAreRefused) {
  Handle command, row;
  session.Command(command);
  Wide sql("SELECT ?, ?");
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 2));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  auto* r = static_cast<ZELParameterRow*>(row.h);
  // Describing a parameter with an unsupported type succeeds; the refusal comes when a value is
  // set.
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 0, nullptr, 0, paramIN, ltUINT8, 0, 0, 0, 0));
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 1, nullptr, 0, paramIN, ltTIMESTAMPOFFSET,
                                                  0, 0, 0, 0));
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, F().ZELWritableRow_SetUInt8(row, 0, 200));
  SQLLTIMESTAMPOFFSET t{2024, 3, 5, 10, 20, 30, 0, 1, 0};
  EXPECT_EQ(ZEL_ERR_INVALIDTYPE, F().ZELWritableRow_SetTimeStampOffset(row, 1, &t));
  // Ordinals count from zero, so with two parameters described, 2 is the first one out of range.
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELWritableRow_SetInt32(row, 2, 1)) << "not described";
}

TEST_P(FlatParams, ExecuteImmediateLeavesThePreparedStatementAlone) {
  Handle command, row, reader;
  session.Command(command);
  Wide sql("SELECT ? + 1");
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 1));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row.h), 0,
                                                  nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 41));

  // The text goes as it is: a "?" stays a "?".
  Wide immediate("SELECT '?', 7");
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, immediate.W(), reader.Out()));
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  EXPECT_EQ("?", ValueText(reader, 0));
  EXPECT_EQ("7", ValueText(reader, 1));
  EXPECT_EQ(ZEL_ERR_EOF, F().ZELReader_Next(reader));
  // Closing that reader ended the command's result, so the value must be set again.
  reader.Close();
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, F().ZELCommand_Execute(command, reader.Out()));
  // Setting the value is enough to run again: the text "SELECT ? + 1" and the parameter's
  // description outlived the immediate statement, and 41 gives 42 without another Prepare.
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 41));
  ASSERT_EQ(0, F().ZELCommand_Execute(command, reader.Out())) << Message(command, 1);
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  EXPECT_EQ("42", ValueText(reader, 0));
}

INSTANTIATE_TEST_SUITE_P(Connections, FlatParams, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unicode" : "Ansi";
                         });

// Stored procedures of this file, made and dropped around each test under names of its own
// (test cases run in parallel processes against one server).
class FlatProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plain and the valgrind run of this program may run at the same time.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // MySQL allows 64 characters in a procedure name. The longer prefix takes 10, the cut test
    // name up to 40, and the underscore and a seven-digit process id 8 more, 58 in all. Test names
    // in this fixture must therefore differ within their first 40 characters.
    test = test.substr(0, 40) + "_" + std::to_string(getpid());
    out = "flat_out_" + test;
    rows = "flat_rows_" + test;
    ASSERT_EQ(0, session.Open());
    // The drops come first because a run that ended early may have left procedures behind under
    // the same process id.
    session.Run({"DROP PROCEDURE IF EXISTS " + out,
                 "CREATE PROCEDURE " + out + "(IN a INT, OUT b INT, INOUT c VARCHAR(20), "
                 "OUT d VARBINARY(10), OUT e DATE, OUT n INT) "
                 "BEGIN SET b = a * 2; SET c = CONCAT(c, '!'); SET d = X'0102FF'; "
                 "SET e = '2024-03-05'; SET n = NULL; END",
                 "DROP PROCEDURE IF EXISTS " + rows,
                 "CREATE PROCEDURE " + rows + "(IN a INT) SELECT a * 10 AS v, 'x' AS w"});
  }
  void TearDown() override {
    session.Run({"DROP PROCEDURE IF EXISTS " + out, "DROP PROCEDURE IF EXISTS " + rows});
  }
  // A failed assertion leaves only this helper, not the test that called it. Subtype and scale are
  // fixed at 0, which suits the types used with it.
  void Describe(void* row, int32_t ordinal, STMTParamType direction, int32_t type, int64_t size,
                int64_t precision) {
    ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), ordinal,
                                                    nullptr, 0, direction, type, 0, size,
                                                    precision, 0));
  }
  Session session;
  std::string out, rows;
};

TEST_F(FlatProcedures, OutputAndInOutValuesReadBackThroughTheRow) {
  Handle command, row;
  session.Command(command, "Zel.StoredProcedure");
  Wide name(out);
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, name.W(), 6));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  Describe(row, 0, paramIN, ltINT32, 0, 0);
  Describe(row, 1, paramOUT, ltINT32, 0, 0);
  // The size has room for the 20 characters of the VARCHAR and a terminator, the same 21 as the
  // buffer that reads it back below.
  Describe(row, 2, paramINOUT, ltSTRING, 21, 20);
  Describe(row, 3, paramOUT, ltVARBYTES, 10, 10);
  Describe(row, 4, paramOUT, ltDATE, 0, 0);
  Describe(row, 5, paramOUT, ltINT32, 0, 0);

  struct Run {
    int32_t in;
    const char* inout;
    int32_t out;
    const char* inoutAfter;
  };
  // Both runs use one prepared command and one row, with different values, so outputs kept from
  // the first run would fail the second: 21 gives 42, then -3 gives -6.
  for (const Run& run : {Run{21, "hi", 42, "hi!"}, Run{-3, "x", -6, "x!"}}) {
    SCOPED_TRACE(run.in);
    ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, run.in));
    std::string inout = run.inout;
    ASSERT_EQ(0, F().ZELWritableRow_SetString(row, 2, &inout[0], static_cast<int64_t>(inout.size())));
    // The pointer starts as non-null so that the check below proves Execute wrote the null itself.
    void* reader = reinterpret_cast<void*>(0x1);
    ZELResult rc = F().ZELCommand_Execute(command, &reader);
    ASSERT_EQ(0, rc) << Message(command, rc);
    EXPECT_EQ(nullptr, reader) << "output values come back through the row, not as rows";

    BOOL32 isNull = 1;
    int32_t out = 0;
    ASSERT_EQ(0, F().ZELRow_GetInt32(row, 1, &out, &isNull));
    EXPECT_EQ(0, isNull);
    EXPECT_EQ(run.out, out);
    char text[21] = {};
    ASSERT_EQ(0, F().ZELRow_GetString(row, 2, text, &isNull));
    EXPECT_STREQ(run.inoutAfter, text);
    int32_t day = 0;
    ASSERT_EQ(0, F().ZELRow_GetDate(row, 4, &day, &isNull));
    EXPECT_EQ("2024-03-05", DateText(day));
    out = 77;
    ASSERT_EQ(0, F().ZELRow_GetInt32(row, 5, &out, &isNull));
    EXPECT_NE(0, isNull);
    EXPECT_EQ(77, out) << "a null value writes nothing";

    // Bytes land at the offset, no more than asked and no more than the value has.
    struct Bytes {
      int64_t offset, length, returned;
      const char* hex;
    };
    // The offset is a position in the caller's buffer, not in the value. Asking for 10 bytes
    // returns the 3 there are; asking for 2 at offset 2 puts 01 02 into value[2] and value[3];
    // asking for 0 returns 0 and writes nothing.
    for (const Bytes& b : {Bytes{0, 10, 3, "0102FF"}, Bytes{2, 2, 2, "0102"}, Bytes{5, 0, 0, ""}}) {
      BYTE value[16];
      // 0xEE does not occur in the value 01 02 FF, so the bytes just before and just after the
      // copied range reveal a write outside it.
      std::memset(value, 0xEE, sizeof value);
      int64_t returned = -1;
      ASSERT_EQ(0, F().ZELRow_GetBytes(row, 3, 0, value, 0, b.offset, b.length, &returned, &isNull));
      EXPECT_EQ(0, isNull);
      EXPECT_EQ(b.returned, returned);
      std::string hex;
      for (int64_t i = 0; i < returned; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", value[b.offset + i]);
        hex += two;
      }
      EXPECT_EQ(b.hex, hex);
      EXPECT_EQ(0xEE, value[b.offset + returned]);
      if (b.offset > 0) {
        EXPECT_EQ(0xEE, value[b.offset - 1]);
      }
    }
    int64_t length = 0;
    EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELRow_GetByteLength(row, 3, &length, &isNull))
        << "lengths are served for fixed bytes only";
  }
}

TEST_F(FlatProcedures, ProceduresWithoutOutputsHandBackTheirRows) {
  Handle command, row, reader;
  session.Command(command, "Zel.StoredProcedure");
  Wide name(rows);
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, name.W(), 1));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  Describe(row, 0, paramIN, ltINT32, 0, 0);
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 4));
  ZELResult rc = F().ZELCommand_Execute(command, reader.Out());
  ASSERT_EQ(0, rc) << Message(command, rc);
  // Unlike the procedure with outputs, which yields a null reader, this one returns its result
  // set: 4 * 10 in the first column and 'x' in the second.
  ASSERT_NE(nullptr, reader.h);
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  EXPECT_EQ("40", ValueText(reader, 0));
  EXPECT_EQ("x", ValueText(reader, 1));
  EXPECT_EQ(ZEL_ERR_EOF, F().ZELReader_Next(reader));
}

// Decision: rows are destroyed once whatever the order of closing; the newest one is declared.
TEST_F(FlatProcedures, ParameterRowsCloseInAnyOrder) {
  for (bool rowsFirst : {true, false}) {
    SCOPED_TRACE(rowsFirst);
    // Plain pointers instead of Handle, because this test closes each object itself and the order
    // of closing is what it checks.
    void* command = nullptr;
    Wide type("Zel.StoredProcedure"), name(out);
    ASSERT_EQ(0, F().ZELConnection_CreateCommand(session.connection, type.W(), &command));
    ASSERT_EQ(0, F().ZELCommand_Prepare(command, name.W(), 6));
    void* older = nullptr;
    void* newest = nullptr;
    ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, &older));
    ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, &newest));
    for (void* row : {older, newest}) {
      Describe(row, 0, paramIN, ltINT32, 0, 0);
      Describe(row, 1, paramOUT, ltINT32, 0, 0);
      Describe(row, 2, paramINOUT, ltSTRING, 21, 20);
      Describe(row, 3, paramOUT, ltVARBYTES, 10, 10);
      Describe(row, 4, paramOUT, ltDATE, 0, 0);
      Describe(row, 5, paramOUT, ltINT32, 0, 0);
    }
    // Both rows are described, but only the newest gets values. Execute succeeds and the output 2
    // appears in that row, so the empty older row plays no part in the call.
    ASSERT_EQ(0, F().ZELWritableRow_SetInt32(newest, 0, 1));
    char text[] = "a";
    ASSERT_EQ(0, F().ZELWritableRow_SetString(newest, 2, text, 1));
    void* reader = nullptr;
    ASSERT_EQ(0, F().ZELCommand_Execute(command, &reader)) << Message(command, 1);
    int32_t out = 0;
    BOOL32 isNull = 1;
    ASSERT_EQ(0, F().ZELRow_GetInt32(newest, 1, &out, &isNull));
    EXPECT_EQ(2, out);
    if (rowsFirst) {
      EXPECT_EQ(0, F().ZELBase_Close(older));
      EXPECT_EQ(0, F().ZELBase_Close(newest));
      EXPECT_EQ(0, F().ZELBase_Close(command));
    } else {
      EXPECT_EQ(0, F().ZELBase_Close(older));
      EXPECT_EQ(0, F().ZELBase_Close(command));
      // A row that outlives its command keeps a usable handle: calls on it return an error code
      // and its message is empty. It still has to be closed, and that close succeeds.
      EXPECT_EQ(ZEL_ERR_INVALIDHNDL, F().ZELWritableRow_SetInt32(newest, 0, 1))
          << "the command is gone";
      EXPECT_EQ("", Message(newest, ZEL_ERR_INVALIDHNDL));
      EXPECT_EQ(0, F().ZELBase_Close(newest));
    }
  }
}

}  // namespace
}  // namespace flattest
