// Every logical type as an input parameter: set on a prepared INSERT, stored by the server and
// read back with the cursor, on an ANSI and on a Unicode connection, on the text and on the
// binary path; and NULL for every type.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <tuple>

#include "paramenv.h"

namespace partest {
namespace {

// 2024-03-05 as a day number (1 January of year 1 is day 1) and 09:05:07 in milliseconds.
constexpr int32_t kDay = 738950;
// 32707 seconds, so 32707000 milliseconds. Whole seconds, because the TIME column stores no
// fraction.
constexpr int32_t kTime = ((9 * 60 + 5) * 60 + 7) * 1000;

// The column order is the parameter order of kInsert, and k tells the rows of the tests apart: 1
// for values, 2 for NULLs. Column w has its own character set, so it can hold any character
// whatever the connection uses. The table is temporary and exists only on the connection that made
// it, so reading back has to use that connection too.
const char kCreate[] =
    "CREATE TEMPORARY TABLE par_types (k INT, s VARCHAR(60), w VARCHAR(60) CHARACTER SET "
    "utf8mb4, d DATE, b BLOB, bo TINYINT, i16 SMALLINT, i32 INT, dbl DOUBLE, bcd DECIMAL(12,2), "
    "byt BLOB, t TIME, vb VARBINARY(40), i64 BIGINT, ts DATETIME, f FLOAT, i8 TINYINT)";
const char kInsert[] =
    "INSERT INTO par_types VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Has to match the columns of kCreate, the markers of kInsert and the entries of the type list in
// NullForEveryType.
const unsigned short kColumns = 17;

using objenv::Path;

// Runs each test for every pair of character set and path. An empty character set means an ANSI
// connection; the path decides whether values are sent as literals or bound to a prepared
// statement.
class ParamTypes : public ::testing::TestWithParam<std::tuple<const char *, Path>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(std::get<0>(GetParam())), 0);
    // The path is chosen before any command is made on the connection, so every Prepare in the
    // tests runs under it.
    ASSERT_EQ(conn.UsePath(std::get<1>(GetParam())), 0);
    Command cmd(conn.p);
    cmd.Ok(kCreate);
  }
  // True for utf8 as well as utf8mb4, which differ only in whether wide text can be bound.
  bool Unicode() const { return *std::get<0>(GetParam()) != 0; }
  bool Binary() const { return std::get<1>(GetParam()) == Path::kBinary; }
  Connection conn;
};

TEST_P(ParamTypes, EveryTypeRoundTrips) {
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare(kInsert, kColumns), 0);
  // ANSI text: the e with acute accent is one byte.
  const std::string ansi = "O'Brien \\ \"q\" -- /* ? \xe9";
  const std::u16string wide = u"h\u00e9llo \u20ac \U0001D11E";
  // The length is given because the first byte is zero; without it the string would end up empty.
  // The quotes and the backslash would break a literal that is not escaped.
  const std::string blob("\x00\x01'\\\"\xff", 6);
  signed char boolean = -1;
  const int16_t i16 = -12345;
  // The smallest values of int32, int64 and int8 are used because their magnitude does not fit the
  // positive range of the same type.
  const int32_t i32 = std::numeric_limits<int32_t>::min();
  const double dbl = 0.1234567891;
  // Five packed digits with two decimals, 123.45; the low half of the third byte is only padding.
  const FMTBcd bcd = {5, 2, {0x12, 0x34, 0x50}};
  // Written as two literals because a hex escape takes in every hex digit after it: "\x00abc"
  // would be read as one character with the value 0xabc. The five bytes start and end with zero,
  // so a read that stops at a zero would lose data.
  const std::string bytes(
      "\x00"
      "abc\x00",
      5);
  const std::string varbytes("\x01\x02\x00\xfe", 4);
  const int64_t i64 = std::numeric_limits<int64_t>::min();
  const SQLLTIMESTAMP ts = {2024, 3, 5, 10, 20, 30, 999};
  const float f = 0.1f;
  const signed char i8 = -128;

  ASSERT_EQ(cmd.SetInt(1, 1), 0);
  ASSERT_EQ(cmd.SetText(2, ansi), 0);
  // The size is in bytes and includes the terminator: 10 units, two of them for the last
  // character, give 22.
  ASSERT_EQ(cmd.Set(3, ltWIDESTRING, wide.c_str(), uint32_t((wide.size() + 1) * 2)), 0);
  ASSERT_EQ(cmd.Set(4, ltDATE, &kDay, 4), 0);
  ASSERT_EQ(cmd.SetBytes(5, blob), 0);
  ASSERT_EQ(cmd.Set(6, ltBOOL, &boolean, 1), 0);
  EXPECT_EQ(boolean, 1) << "true arrives as -1 and is left as 1";
  ASSERT_EQ(cmd.Set(7, ltINT16, &i16, 2), 0);
  ASSERT_EQ(cmd.Set(8, ltINT32, &i32, 4), 0);
  ASSERT_EQ(cmd.Set(9, ltDOUBLE, &dbl, 8), 0);
  ASSERT_EQ(cmd.Set(10, ltBCD, &bcd, sizeof bcd, paramIN, 0, 5, 2), 0);
  ASSERT_EQ(cmd.SetBytes(11, bytes, ltBYTES), 0);
  ASSERT_EQ(cmd.Set(12, ltTIME, &kTime, 4), 0);
  ASSERT_EQ(cmd.SetBytes(13, varbytes, ltVARBYTES), 0);
  ASSERT_EQ(cmd.Set(14, ltINT64, &i64, 8), 0);
  ASSERT_EQ(cmd.Set(15, ltTIMESTAMP, &ts, sizeof ts), 0);
  ASSERT_EQ(cmd.Set(16, ltSINGLE, &f, 4), 0);
  ASSERT_EQ(cmd.Set(17, ltINT8, &i8, 1), 0);
  // Installed only after preparing and setting, so the counts below come from the execution alone.
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
  log.Remove(conn.p);
  // Wide text bound on a connection that reads another character set than utf8mb4 would be
  // read wrongly: that execution takes the text path, whose literal names its character set.
  const bool bBound = Binary() && strcmp(std::get<0>(GetParam()), "utf8mb4") == 0;
  // Exactly one of the two calls may appear: of the three character sets, only utf8mb4 on the
  // binary path executes the prepared statement.
  EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), kStmtExecute), bBound ? 1 : 0);
  EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), kRealQuery), bBound ? 0 : 1);

  Command sel(conn.p);
  Cursor cur;
  // HEX makes the checks of w and vb independent of the connection's character set. The casts let
  // the server format date and time itself, so an error that the library made in both directions
  // would still show.
  ASSERT_EQ(sel.Run("SELECT s, d, b, bo, i16, i32, dbl, bcd, byt, t, i64, ts, f, i8, HEX(w), "
                    "HEX(vb), CAST(d AS CHAR), CAST(t AS CHAR) FROM par_types WHERE k = 1",
                    &cur),
            0)
      << sel.Error();
  ASSERT_NE(cur.p, nullptr);
  ASSERT_EQ(cur.p->next(), 0);
  BOOL isNull = 1;
  // The input was the single byte E9 on every connection. A Unicode connection returns that
  // character as the UTF-8 bytes C3 A9, an ANSI one returns the byte itself.
  EXPECT_EQ(Bytes(cur.p, 1), Unicode() ? "O'Brien \\ \"q\" -- /* ? \xc3\xa9" : ansi);
  int32_t day = 0;
  EXPECT_EQ(cur.p->getDate(2, &day, &isNull), 0);
  EXPECT_EQ(day, kDay);
  EXPECT_EQ(Bytes(cur.p, 3), blob);
  signed char tiny = 0;
  EXPECT_EQ(cur.p->getInt8(4, &tiny, &isNull), 0);
  EXPECT_EQ(tiny, 1);
  short shortValue = 0;
  EXPECT_EQ(cur.p->getShort(5, &shortValue, &isNull), 0);
  EXPECT_EQ(shortValue, i16);
  int32_t longValue = 0;
  EXPECT_EQ(cur.p->getLong(6, &longValue, &isNull), 0);
  EXPECT_EQ(longValue, i32);
  double dblValue = 0;
  EXPECT_EQ(cur.p->getDouble(7, &dblValue, &isNull), 0);
  EXPECT_EQ(dblValue, dbl) << "all the digits arrive";
  FMTBcd bcdValue{};
  EXPECT_EQ(cur.p->getBcd(8, &bcdValue, &isNull), 0);
  // All bytes are compared, so the digit bytes after the fifth digit have to come back as zero
  // too.
  EXPECT_EQ(memcmp(&bcdValue, &bcd, sizeof bcd), 0);
  EXPECT_EQ(Bytes(cur.p, 9), bytes);
  int32_t timeValue = 0;
  EXPECT_EQ(cur.p->getTime(10, &timeValue, &isNull), 0);
  EXPECT_EQ(timeValue, kTime);
  int64_t i64Value = 0;
  EXPECT_EQ(cur.p->getInt64(11, &i64Value, &isNull), 0);
  EXPECT_EQ(i64Value, i64);
  SQLLTIMESTAMP tsValue{};
  EXPECT_EQ(cur.p->getTimeStamp(12, &tsValue, &isNull), 0);
  // The DATETIME column keeps whole seconds, so 10:20:30.999 reads back as 10:20:30 with a zero
  // fraction.
  SQLLTIMESTAMP tsExpected = ts;
  tsExpected.fraction = 0;  // not sent
  EXPECT_EQ(memcmp(&tsValue, &tsExpected, sizeof ts), 0);
  float fValue = 0;
  EXPECT_EQ(cur.p->getSingle(13, &fValue, &isNull), 0);
  EXPECT_EQ(fValue, f);
  EXPECT_EQ(cur.p->getInt8(14, &tiny, &isNull), 0);
  EXPECT_EQ(tiny, i8);
  // Wide text arrives as the same characters whatever the connection's character set.
  EXPECT_EQ(Bytes(cur.p, 15), "68C3A96C6C6F20E282AC20F09D849E");
  EXPECT_EQ(Bytes(cur.p, 16), "010200FE");
  EXPECT_EQ(Bytes(cur.p, 17), "2024-03-05");
  EXPECT_EQ(Bytes(cur.p, 18), "09:05:07");
  EXPECT_EQ(isNull, 0);
}

TEST_P(ParamTypes, NullForEveryType) {
  const unsigned short types[kColumns] = {ltINT32,  ltSTRING, ltWIDESTRING, ltDATE,   ltBLOB,
                                          ltBOOL,   ltINT16,  ltINT32,      ltDOUBLE, ltBCD,
                                          ltBYTES,  ltTIME,   ltVARBYTES,   ltINT64,  ltTIMESTAMP,
                                          ltSINGLE, ltINT8};
  Command cmd(conn.p);
  TraceLog log;
  // Installed before Prepare, unlike in the test above, because on the binary path the statement
  // text is sent when preparing.
  log.Install(conn.p);
  ASSERT_EQ(cmd.Prepare(kInsert, kColumns), 0);
  ASSERT_EQ(cmd.SetInt(1, 2), 0);
  for (unsigned short i = 2; i <= kColumns; ++i) {
    SCOPED_TRACE(i);
    // An output direction formats the buffer of some types; NULL is sent all the same.
    ASSERT_EQ(cmd.SetNull(i, types[i - 1], i % 2 ? paramIN : paramOUT), 0);
  }
  ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
  ASSERT_EQ(log.Statements().size(), 1u);
  // On the binary path the one text is the INSERT with its markers, for all three character sets:
  // a NULL wide text does not force the text path as a value does. On the text path it holds '2'
  // and sixteen NULLs.
  EXPECT_EQ(log.Statements()[0],
            Binary() ? kInsert
                     : "INSERT INTO par_types VALUES ('2', NULL, NULL, NULL, NULL, NULL, NULL, "
                       "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  log.Remove(conn.p);

  Command sel(conn.p);
  Cursor cur;
  ASSERT_EQ(sel.Run("SELECT s, w, d, b, bo, i16, i32, dbl, bcd, byt, t, vb, i64, ts, f, i8 FROM "
                    "par_types WHERE k = 2",
                    &cur),
            0);
  ASSERT_EQ(cur.p->next(), 0);
  // Column k is not selected, so the sixteen columns run from 1 to kColumns - 1.
  for (unsigned short c = 1; c < kColumns; ++c) {
    SCOPED_TRACE(c);
    bool isNull = false;
    unsigned short type = 0, sub = 0;
    // The getter is picked by the type the cursor reports, which can differ from the type that was
    // set: the boolean went into a TINYINT column and has no case of its own.
    cur.p->getColumnType(c, &type, &sub);
    // Starts as not null, so a getter that fails to report the NULL makes the check at the end of
    // the loop fail.
    BOOL null = 0;
    if (type == ltBLOB || type == ltSTRING || type == ltWIDESTRING) {
      Bytes(cur.p, c, &isNull);
      null = isNull;
    } else {
      // Large enough for every getter below; the longest values are the 40 bytes of the VARBINARY
      // column and the 34 of an FMTBcd.
      unsigned char value[64];
      switch (type) {
        case ltDATE:
          cur.p->getDate(c, reinterpret_cast<int32_t *>(value), &null);
          break;
        case ltINT8:
          cur.p->getInt8(c, reinterpret_cast<signed char *>(value), &null);
          break;
        case ltINT16:
          cur.p->getShort(c, reinterpret_cast<short *>(value), &null);
          break;
        case ltINT32:
          cur.p->getLong(c, reinterpret_cast<int32_t *>(value), &null);
          break;
        case ltDOUBLE:
          cur.p->getDouble(c, reinterpret_cast<double *>(value), &null);
          break;
        case ltBCD:
          cur.p->getBcd(c, reinterpret_cast<FMTBcd *>(value), &null);
          break;
        case ltTIME:
          cur.p->getTime(c, reinterpret_cast<int32_t *>(value), &null);
          break;
        case ltINT64:
          cur.p->getInt64(c, reinterpret_cast<int64_t *>(value), &null);
          break;
        case ltSINGLE:
          cur.p->getSingle(c, reinterpret_cast<float *>(value), &null);
          break;
        case ltTIMESTAMP:
          cur.p->getTimeStamp(c, reinterpret_cast<SQLLTIMESTAMP *>(value), &null);
          break;
        case ltVARBYTES:
          cur.p->getBytes(c, value, &null);
          break;
        default:
          ADD_FAILURE() << "type " << type;
      }
    }
    EXPECT_EQ(null, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Connections, ParamTypes,
    ::testing::Combine(::testing::Values("", "utf8", "utf8mb4"), ::testing::ValuesIn(objenv::kPaths)),
    [](const ::testing::TestParamInfo<std::tuple<const char *, Path>> &info) {
      // The names have to be unique and may hold only letters, digits and underscores, so the
      // empty character set is given the name Ansi.
      const char *charset = std::get<0>(info.param);
      return std::string(!*charset                       ? "Ansi"
                         : strcmp(charset, "utf8mb4") == 0 ? "Utf8mb4"
                                                           : "Unicode") +
             "_" +
             objenv::PathName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace partest
