// Values that come back as they were stored, through the exports: every byte value of BINARY and
// VARBINARY columns with ZELRow_GetBytes and ZELRow_GetByteLength, their descriptions with and
// without BinaryAsText=1, and negative, long and fractional TIME values with ZELRow_GetTime, from
// a reader and (every text of the time table) from an output parameter. On an ANSI and on a
// Unicode connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "flatenv.h"
#include "time_cases.h"

namespace flattest {
namespace {

using zeltest::everyByte;
using zeltest::hex;

// Session::Open with a connection string among the properties.
ZELResult OpenWith(Session& s, bool unicode, const std::string& connectionString) {
  Props loader;
  LoaderProps(loader);
  unsigned short message[256] = {'?'};
  ZELResult rc = F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                         s.driver.Out());
  // The first step that fails ends the function with its code, so the later exports are not called
  // without a driver or a connection.
  if (rc != 0) return rc;
  if ((rc = F().ZELDriver_CreateConnection(s.driver, s.connection.Out())) != 0) return rc;
  Props props;
  ConnectProps(props);
  // This property alone makes the connection a Unicode one; without it the session is the ANSI
  // case.
  if (unicode) props.Set("ServerCharSet", "utf8");
  props.Set("ConnectionString", connectionString);
  return F().ZELConnection_Connect(s.connection, props.Count(), props.Names(), props.Values());
}

// BINARY holds at most 255 bytes: its two rows hold every byte value between them.
const std::string kUp = everyByte(false).substr(0, 255);
// With exactly 255 bytes the value fills the column, so the server adds no zero bytes at the end
// and the comparison can be exact.
const std::string kDown = everyByte(true).substr(0, 255);

// The parameter selects an ANSI (false) or a Unicode (true) connection. SetUp fills a temporary
// table that belongs to the session, so no TearDown is needed, and the tests share the one command
// and reader declared here.
class FlatBinary : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, session.Open(GetParam()));
    // Row 1 has full values, row 2 an empty vb and row 3 NULL in both columns, so that an empty
    // value and NULL are told apart. The bytes go in as hex literals, which need no escaping and
    // do not depend on the connection's character set.
    session.Run({"CREATE TEMPORARY TABLE flat_binary (id INT, b BINARY(255), vb VARBINARY(300))",
                 "INSERT INTO flat_binary VALUES (1, X'" + hex(kUp) + "', X'" +
                     hex(everyByte(false)) + "'), (2, X'" + hex(kDown) + "', ''), " +
                     "(3, NULL, NULL)"});
    session.Command(command);
  }
  Session session;
  // Declared after the session, so they are destroyed before it.
  Handle command, reader;
};

TEST_P(FlatBinary, EveryByteValueComesBackWithGetBytes) {
  Wide select("SELECT b, vb FROM flat_binary ORDER BY id");
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, select.W(), reader.Out()));
  // Only the first two rows are listed; the loop leaves the NULL row before it would index this
  // table.
  const std::string expected[2][2] = {{kUp, everyByte(false)}, {kDown, ""}};
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    for (int32_t col = 0; col < 2; ++col) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + " column " + std::to_string(col));
      int64_t length = -1, returned = -1;
      // Neither 0 nor 1, so a flag the export does not write fails the check.
      BOOL32 isNull = -1;
      EXPECT_EQ(0, F().ZELRow_GetByteLength(reader, col, &length, &isNull));
      EXPECT_EQ(row == 2 ? 1 : 0, isNull);
      BYTE value[320];
      // The fill makes a write beyond the value visible. The columns hold at most 300 bytes, so
      // the byte after the longest value still lies inside the 320.
      std::memset(value, 0xEE, sizeof value);
      EXPECT_EQ(0, F().ZELRow_GetBytes(reader, col, 0, value, 0, 0, sizeof value, &returned,
                                       &isNull));
      EXPECT_EQ(row == 2 ? 1 : 0, isNull);
      if (row == 2) continue;
      const std::string& want = expected[row][col];
      EXPECT_EQ(static_cast<int64_t>(want.size()), length);
      EXPECT_EQ(static_cast<int64_t>(want.size()), returned);
      EXPECT_EQ(hex(want), hex(std::string(reinterpret_cast<char*>(value), want.size())));
      // For the empty vb of row 2 this is the first byte of the buffer, so nothing at all may be
      // written there.
      EXPECT_EQ(0xEE, value[want.size()]) << "written past the value";
    }
  }
  EXPECT_EQ(ZEL_ERR_EOF, F().ZELReader_Next(reader));
}

// The descriptions, and the same columns with BinaryAsText=1: text of the field length.
TEST_P(FlatBinary, DescriptionsWithAndWithoutBinaryAsText) {
  const bool unicode = GetParam();
  Session asText;
  // The second session has the same character set as the fixture's, so the two descriptions differ
  // by BinaryAsText alone.
  ASSERT_EQ(0, OpenWith(asText, unicode, "BinaryAsText=1"));
  Handle textCommand, textReader;
  // The temporary table of one session is not seen by the other.
  asText.Run({"CREATE TEMPORARY TABLE flat_binary (b BINARY(255))",
              "INSERT INTO flat_binary VALUES (X'" + hex(kDown) + "')"});
  asText.Command(textCommand);
  const std::string select =
      "SELECT CAST(X'00FF61' AS BINARY(3)) v, UNHEX('00FF10') u, 1 FROM DUAL";
  struct Case {
    std::string sql;
    int32_t ordinal;
    int32_t type;
    // The expected values in the first two cases start with a zero byte, so they are built with an
    // explicit length of 3; as plain C strings they would be empty.
    std::string bytes;
  } cases[] = {
      {select, 0, ltVARBYTES, std::string("\0\xFF\x61", 3)},
      {select, 1, ltVARBYTES, std::string("\0\xFF\x10", 3)},
      {"SELECT b FROM flat_binary WHERE id = 2", 0, ltBYTES, kDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql + " column " + std::to_string(c.ordinal));
    // The other session's table has a single row and no id column, so its statement is cut before
    // WHERE. Where there is none, find returns npos and substr keeps the whole text.
    Wide sql(c.sql), textSql(c.sql.substr(0, c.sql.find(" WHERE")));
    ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, sql.W(), reader.Out()));
    ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(textCommand, textSql.W(), textReader.Out()));
    unsigned short name[16];
    int32_t type, subType, length, precision, scale, flags;
    ASSERT_EQ(0, F().ZELReader_GetColumnMetadata(reader, c.ordinal, name, &type, &subType,
                                                 &length, &precision, &scale, &flags));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(0, subType);
    EXPECT_EQ(precision, length) << "the bytes alone, without the prefix";
    int32_t textType, textSub, textLength, textPrecision;
    ASSERT_EQ(0, F().ZELReader_GetColumnMetadata(textReader, c.ordinal, name, &textType, &textSub,
                                                 &textLength, &textPrecision, &scale, &flags));
    EXPECT_EQ(unicode ? ltWIDESTRING : ltSTRING, textType);
    // Only the fixed-width BINARY column is marked subFIXED; the two expressions are of varying
    // length and have subtype 0.
    EXPECT_EQ(c.type == ltBYTES ? subFIXED : 0, textSub);
    // As text the length counts a terminator, and on a Unicode connection two bytes for each
    // character: a precision of 3 gives 4 on ANSI and (3 + 1) * 2 = 8 on Unicode.
    EXPECT_EQ(unicode ? (textPrecision + 1) * 2 : textPrecision + 1, textLength);
    EXPECT_EQ(precision, textPrecision);
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    ASSERT_EQ(0, F().ZELReader_Next(textReader));
    BYTE value[300];
    int64_t returned = -1;
    BOOL32 isNull = -1;
    EXPECT_EQ(0, F().ZELRow_GetBytes(reader, c.ordinal, 0, value, 0, 0, sizeof value, &returned,
                                     &isNull));
    // If the call fails and leaves returned at -1, the cast alone would give a huge size and a
    // read far beyond the buffer. With 0 the comparison just fails.
    const size_t n = static_cast<size_t>(std::max<int64_t>(returned, 0));
    EXPECT_EQ(hex(c.bytes), hex(std::string(reinterpret_cast<char*>(value), n)));
    // With BinaryAsText=1 the column is text, and GetBytes refuses it rather than handing out the
    // same bytes.
    EXPECT_EQ(ZEL_ERR_INVALIDTYPE, F().ZELRow_GetBytes(textReader, c.ordinal, 0, value, 0, 0,
                                                       sizeof value, &returned, &isNull));
    // The next case uses the same commands and handles, so this case's readers are closed first.
    reader.Close();
    textReader.Close();
  }
}

// TIME values as the server writes them; 6 leaves the caller's value as it was (-7).
TEST_P(FlatBinary, NegativeLongAndFractionalTimes) {
  struct Case {
    const char* expr;
    ZELResult rc;
    // Milliseconds since midnight: 10:20:30.123 is 36000000 + 1200000 + 30000 + 123 = 37230123.
    // Digits after the third are cut, so .123456 gives the same number. The accepted values end at
    // 86399999; 24:00:00 and negative times are refused.
    int32_t ms;
  } cases[] = {
      {"CAST('10:20:30.123' AS TIME(3))", 0, 37230123},
      {"CAST('10:20:30.123456' AS TIME(6))", 0, 37230123},
      {"CAST('23:59:59.999' AS TIME(3))", 0, 86399999},
      {"CAST('-00:00:01' AS TIME)", ZEL_ERR_INVALIDTIME, -7},
      {"CAST('-01:00:00' AS TIME)", ZEL_ERR_INVALIDTIME, -7},
      {"CAST('24:00:00' AS TIME)", ZEL_ERR_INVALIDTIME, -7},
      {"CAST('838:59:59' AS TIME)", ZEL_ERR_INVALIDTIME, -7},
  };
  // The leading 1 lets each case be added with a comma before it. It takes column 0, so case i is
  // read from column i + 1.
  std::string sql = "SELECT 1";
  for (const Case& c : cases) sql += std::string(", ") + c.expr;
  Wide select(sql);
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, select.W(), reader.Out()));
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expr);
    // Set anew for each case; no time of day is negative, so -7 can only mean that the export
    // wrote nothing.
    int32_t ms = -7;
    BOOL32 isNull = -1;
    EXPECT_EQ(cases[i].rc, F().ZELRow_GetTime(reader, static_cast<int32_t>(i + 1), &ms, &isNull));
    EXPECT_EQ(cases[i].ms, ms);
  }
}

// Every text of the time table as a server's value: a procedure hands it back through an output
// parameter the host declared as a time, and ZELRow_GetTime reads it as the cursor would.
TEST_P(FlatBinary, EveryTimeTextThroughAnOutputParameter) {
  // Unlike the temporary table, a procedure is visible to other sessions and outlives this one, so
  // its name carries the process id and the test drops it at the end.
  const std::string proc = "flat_time_text_" + std::to_string(getpid());
  session.Run({"DROP PROCEDURE IF EXISTS " + proc,
               "CREATE PROCEDURE " + proc + "(IN t VARCHAR(40), OUT o VARCHAR(40)) SET o = t"});
  Handle call, row;
  session.Command(call, "Zel.StoredProcedure");
  Wide name(proc);
  // For this kind of command the text is the bare procedure name, and the 2 counts its parameters,
  // IN and OUT, without question marks.
  ASSERT_EQ(0, F().ZELCommand_Prepare(call, name.W(), 2));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(call, row.Out()));
  auto* r = static_cast<ZELParameterRow*>(row.h);
  // 40 characters and one byte for the terminator make 41. The text is narrow on the Unicode
  // connection as well.
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 0, nullptr, 0, paramIN, ltSTRING, 0, 41,
                                                    40, 0));
  // The procedure's parameter is a VARCHAR and only the host calls it a time, so the server passes
  // the text on unchanged and its conversion is what is tested. The 4 is the size of the int32
  // result.
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 1, nullptr, 0, paramOUT, ltTIME, 0, 4, 0,
                                                    0));
  for (const TimeTextCase& c : kTimeTexts) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // The export takes a pointer to writable characters, hence the copy of the table's text.
    ASSERT_EQ(0, F().ZELWritableRow_SetString(row, 0, &text[0], static_cast<int64_t>(text.size())));
    void* none = nullptr;
    ZELResult rc = F().ZELCommand_Execute(call, &none);
    ASSERT_EQ(0, rc) << Message(call, rc);
    int32_t ms = -7;
    BOOL32 isNull = -1;
    // The result is read from the parameter row after Execute, not from a reader. One row serves
    // all the cases, so a refused text must not show the time of the case before it.
    EXPECT_EQ(c.rc, F().ZELRow_GetTime(row, 1, &ms, &isNull));
    EXPECT_EQ(c.ms, ms);
  }
  row.Close();
  call.Close();
  session.Run({"DROP PROCEDURE IF EXISTS " + proc});
}

INSTANTIATE_TEST_SUITE_P(Connections, FlatBinary, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unicode" : "Ansi";
                         });

}  // namespace
}  // namespace flattest
