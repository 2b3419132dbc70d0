// Every MariaDB column type read back through the object interface with the getter its logical
// type names, checked against the inserted value and against the server's own text of the same
// row; the one table runs under every connection profile (ANSI and Unicode, stored and streamed,
// text and binary).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "cursorenv.h"

namespace curtest {
namespace {

// How a value is written into the INSERT.
enum Kind { kNumber, kQuoted, kText, kBytes };
// How the server's text relates to what the getter gives.
enum Form { kSame, kSingle, kDouble, kMillis, kCText };

// Values go in rows 1 and 2 of the table, and row 3 is NULL. Literal turns a value into SQL and
// FromServerText into what Read should return. The first type pair holds for ANSI profiles, the
// second for Unicode ones.
struct TypeCase {
  const char *sqlType;
  Kind kind;
  std::string v1;  // the server's text of the value (UTF-8 for text)
  std::string v2;
  Form form;
  uint16_t ansiType, ansiSub, wideType, wideSub;
};

// The position names the column, and the tests below select c1, c7 to c10, c14, c15 and c17 by
// that name, so new cases belong at the end. Values with zero bytes need the std::string
// constructor that takes a length.
const TypeCase kCases[] = {
    {"TINYINT", kNumber, "-128", "127", kSame, ltINT8, 0, ltINT8, 0},
    // Unsigned integers in a type that holds every value of theirs: nothing wraps.
    {"TINYINT UNSIGNED", kNumber, "255", "0", kSame, ltINT16, 0, ltINT16, 0},
    {"SMALLINT", kNumber, "-32768", "32767", kSame, ltINT16, 0, ltINT16, 0},
    {"SMALLINT UNSIGNED", kNumber, "65535", "1", kSame, ltINT32, 0, ltINT32, 0},
    {"MEDIUMINT", kNumber, "-8388608", "8388607", kSame, ltINT32, 0, ltINT32, 0},
    {"MEDIUMINT UNSIGNED", kNumber, "16777215", "0", kSame, ltINT32, 0, ltINT32, 0},
    {"INT", kNumber, "-2147483648", "2147483647", kSame, ltINT32, 0, ltINT32, 0},
    {"INT UNSIGNED", kNumber, "4294967295", "2147483648", kSame, ltINT64, 0, ltINT64, 0},
    {"BIGINT", kNumber, "-9223372036854775808", "9223372036854775807", kSame, ltINT64, 0,
     ltINT64, 0},
    {"BIGINT UNSIGNED", kNumber, "18446744073709551615", "9223372036854775808", kSame, ltBCD,
     0, ltBCD, 0},
    {"DECIMAL(10,2)", kNumber, "-12345678.90", "0.05", kSame, ltBCD, 0, ltBCD, 0},
    {"DECIMAL(65,30)", kNumber,
     "1234567890123456789012345678901234.123456789012345678901234567890",
     "-0.000000000000000000000000000001", kSame, ltBCD, 0, ltBCD, 0},
    {"DECIMAL(5,0)", kNumber, "-99999", "0", kSame, ltBCD, 0, ltBCD, 0},
    {"FLOAT", kNumber, "3.14159", "-1.5e-10", kSingle, ltSINGLE, 0, ltSINGLE, 0},
    {"DOUBLE", kNumber, "2.718281828459045", "-1.7976931348623157e308", kDouble, ltDOUBLE, 0,
     ltDOUBLE, 0},
    {"DATE", kQuoted, "2024-03-05", "0001-01-01", kSame, ltDATE, 0, ltDATE, 0},
    {"DATE", kQuoted, "9999-12-31", "2000-02-29", kSame, ltDATE, 0, ltDATE, 0},
    {"TIME", kQuoted, "10:20:30", "23:59:59", kSame, ltTIME, 0, ltTIME, 0},
    {"TIME(3)", kQuoted, "00:00:00.250", "12:00:01.999", kSame, ltTIME, 0, ltTIME, 0},
    {"DATETIME", kQuoted, "2024-03-05 10:20:30", "1000-01-01 00:00:00", kSame, ltTIMESTAMP, 0,
     ltTIMESTAMP, 0},
    {"DATETIME(6)", kQuoted, "2024-03-05 10:20:30.123456", "9999-12-31 23:59:59.999999",
     kMillis, ltTIMESTAMP, 0, ltTIMESTAMP, 0},
    {"TIMESTAMP NULL", kQuoted, "2000-02-29 23:59:59", "2024-03-05 10:20:30", kSame, ltTIMESTAMP,
     0, ltTIMESTAMP, 0},
    {"YEAR", kNumber, "2024", "1901", kSame, ltINT16, 0, ltINT16, 0},
    {"CHAR(10)", kText, "abcdefghij", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", kCText, ltSTRING,
     subFIXED, ltWIDESTRING, subFIXED},
    {"VARCHAR(40)", kText, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "",
     kCText, ltSTRING, 0, ltWIDESTRING, 0},
    {"TINYTEXT", kText, "tiny \xC3\xA9", "", kSame, ltBLOB, subMEMO, ltBLOB, subWIDEMEMO},
    {"TEXT", kText, "line1\nline2 \xC3\xBC \xE2\x82\xAC", "x", kSame, ltBLOB, subMEMO, ltBLOB,
     subWIDEMEMO},
    {"MEDIUMTEXT", kText, "\xD0\x9C\xD0\xB8\xD1\x80", "", kSame, ltBLOB, subMEMO, ltBLOB,
     subWIDEMEMO},
    {"TINYBLOB", kBytes, "\x01\x02", "", kSame, ltBLOB, subBINARY, ltBLOB,
     subBINARY},
    {"BLOB", kBytes, std::string("\xFF\x00\x80\x7F", 4), "", kSame, ltBLOB, subBINARY, ltBLOB,
     subBINARY},
    {"LONGBLOB", kBytes, "abc", "\xC3", kSame, ltBLOB, subBINARY, ltBLOB, subBINARY},
    {"BINARY(4)", kBytes, std::string("a\0b\0", 4), "wxyz", kSame, ltBYTES, 0, ltBYTES, 0},
    {"VARBINARY(10)", kBytes, std::string("\xFF\0bin", 5), "", kSame, ltVARBYTES, 0, ltVARBYTES,
     0},
    {"BIT(10)", kBytes, "\x02\xAA", std::string("\x00\x01", 2), kSame, ltVARBYTES, 0, ltVARBYTES,
     0},
    {"BIT(64)", kBytes, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x80\x01\x02\x03\x04\x05\x06\x07",
     kSame, ltVARBYTES, 0, ltVARBYTES, 0},
    {"ENUM('a','b','\xC3\xBC')", kText, "\xC3\xBC", "a", kCText, ltSTRING, subFIXED,
     ltWIDESTRING, subFIXED},
    {"SET('x','y','z')", kText, "x,z", "", kCText, ltSTRING, subFIXED, ltWIDESTRING, subFIXED},
};

// Text and bytes go in as hexadecimal, so quotes, zero bytes and the connection's character set
// cannot change them: "a" of kText becomes _utf8mb4 X'61'. kQuoted escapes nothing and suits
// values without quotes, such as dates.
std::string Literal(const TypeCase &c, const std::string &value) {
  switch (c.kind) {
    case kNumber: return value;
    case kQuoted: return "'" + value + "'";
    case kText: return "_utf8mb4 X'" + zeltest::hex(value) + "'";
    case kBytes: return "X'" + zeltest::hex(value) + "'";
  }
  return value;
}

// What a latin1 connection receives for UTF-8 text: Windows-1252 bytes, "?" for the rest.
std::string ToAnsi(const std::string &utf8) {
  std::u16string w = zeltest::u16(utf8);
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t u = w[i];
    if (u >= 0xD800 && u <= 0xDBFF) ++i;  // one "?" for the pair
    // The range 0x80 to 0x9F is where Windows-1252 departs from Latin-1, and the euro is the one
    // character mapped there. A case with another, such as U+2019, needs a branch of its own.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
      out += static_cast<char>(u);
    else if (u == 0x20AC)
      out += '\x80';
    else
      out += '?';
  }
  return out;
}

std::string Printf(const char *format, double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, format, v);
  return buffer;
}

// The getter's expected rendering, from the server's text of the value.
std::string FromServerText(Form form, const std::string &text) {
  // Nine digits tell two floats apart and 17 two doubles, so equal texts mean equal values. The
  // server's 3.14159 becomes 3.14159012 once it passes through float, which is also how Read
  // prints the fetched value.
  switch (form) {
    case kSame: return text;
    case kSingle: return Printf("%.9g", static_cast<float>(strtod(text.c_str(), nullptr)));
    case kDouble: return Printf("%.17g", strtod(text.c_str(), nullptr));
    // The digits are cut, not rounded, so .999999 becomes .999. The text must contain a point: for
    // 2024-03-05 10:20:30.123456 it is at index 19 and 23 characters remain, but without one the
    // sum wraps and just three would.
    case kMillis: return text.substr(0, text.find('.') + 4);  // the first three digits
    case kCText: return std::string(text.c_str());
  }
  return text;
}

// Day number (1 January of year 1 is day 1) to its date, independently of the driver.
std::string DayToText(int32_t day) {
  // Day 0 stands for the zero date; the steps below would turn it into 0000-12-31.
  if (day == 0) return "0000-00-00";
  // Years are counted from 1 March, which puts the leap day last, and 306 days lie between
  // 0000-03-01 and 0001-01-01. For day 738950 z is 739255, so era is 5, doe 8770, yoe 24, doy 4
  // and mp 0, which gives 2024-03-05.
  int64_t z = int64_t(day) - 1 - 719162 + 719468;  // days since 1970-01-01, shifted to 0000-03-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one.
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", (long long)y, (long long)m,
           (long long)d);
  return buffer;
}

std::string BcdToText(const FMTBcd &b) {
  // The low six bits carry the scale and the top bit the sign: 0x82 means scale 2 and negative.
  const int precision = b.iPrecision, scale = b.iSignSpecialPlaces & 63;
  // Also catches the 0xEE fill from Read, a precision of 238, before the loop indexes the digits
  // with it.
  if (precision > 64 || scale > precision) return "not a decimal";
  std::string out = (b.iSignSpecialPlaces & 128) ? "-" : "";
  for (int i = 0; i < precision; ++i) {
    // With precision 10 and scale 2 the point goes in before digit 8; with scale 0 that position
    // is never reached. Two digits share a byte, the high half first, so 0x12 0x34 reads 1234.
    if (i == precision - scale) out += '.';
    const int digit = (i % 2) ? (b.iFraction[i / 2] & 15) : (b.iFraction[i / 2] >> 4);
    out += static_cast<char>('0' + digit);
  }
  return out;
}

// Reads column col of the current row with the getter of its logical type.
SQLResult Read(SQL5Cursor *cur, unsigned short col, std::string *out, BOOL *isNull) {
  unsigned short type = 0, sub = 0;
  uint32_t length = 0;
  cur->getColumnType(col, &type, &sub);
  cur->getColumnLength(col, &length);
  char buffer[128];
  // Stays for a type without a case below, so the caller's check for 0 fails instead of comparing
  // an empty text.
  SQLResult rc = 5;
  switch (type) {
    case ltINT8: {
      signed char v = 0;
      rc = cur->getInt8(col, &v, isNull);
      *out = std::to_string(v);
      break;
    }
    case ltINT16: {
      short v = 0;
      rc = cur->getShort(col, &v, isNull);
      *out = std::to_string(v);
      break;
    }
    case ltINT32: {
      int32_t v = 0;
      rc = cur->getLong(col, &v, isNull);
      *out = std::to_string(v);
      break;
    }
    case ltINT64: {
      int64_t v = 0;
      rc = cur->getInt64(col, &v, isNull);
      *out = std::to_string(v);
      break;
    }
    case ltSINGLE: {
      float v = 0;
      rc = cur->getSingle(col, &v, isNull);
      *out = Printf("%.9g", v);
      break;
    }
    case ltDOUBLE: {
      double v = 0;
      rc = cur->getDouble(col, &v, isNull);
      *out = Printf("%.17g", v);
      break;
    }
    case ltBCD: {
      FMTBcd v;
      memset(&v, 0xEE, sizeof v);
      rc = cur->getBcd(col, &v, isNull);
      *out = BcdToText(v);
      break;
    }
    case ltDATE: {
      int32_t v = -1;
      rc = cur->getDate(col, &v, isNull);
      *out = DayToText(v);
      break;
    }
    case ltTIME: {
      // Starts outside the valid range so that a getter which writes nothing cannot pass for
      // midnight.
      int32_t v = -1;
      rc = cur->getTime(col, &v, isNull);
      // Milliseconds since midnight: 43201999 gives 12:00:01.999. A value of whole seconds loses
      // its fraction in the text, so a TIME(3) case needs a fraction other than zero to match.
      snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", v / 3600000, v / 60000 % 60,
               v / 1000 % 60, v % 1000);
      // Whole seconds as the server writes TIME, milliseconds as it writes TIME(3).
      *out = v % 1000 ? buffer : std::string(buffer, 8);
      break;
    }
    case ltTIMESTAMP: {
      SQLLTIMESTAMP v;
      memset(&v, 0xEE, sizeof v);
      rc = cur->getTimeStamp(col, &v, isNull);
      // The fraction is in milliseconds, so 123 adds .123, which is what kMillis leaves of
      // .123456; 0 adds nothing, as in the server's text of a plain DATETIME.
      snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day,
               v.hour, v.minute, v.second);
      *out = buffer;
      // Milliseconds as the first three digits of the server's fraction.
      if (v.fraction) *out += Printf(".%03.0f", static_cast<double>(v.fraction));
      break;
    }
    case ltSTRING: {
      std::vector<char> v(length + 16, '\x7F');
      v.back() = 0;
      rc = cur->getString(col, v.data(), isNull);
      *out = v.data();
      // The length must include the terminator: ten letters in CHAR(10) put the zero at index 10,
      // and were length 10 too, that zero would replace the fill and be reported.
      if (v[length] != '\x7F') *out = "overrun";
      break;
    }
    case ltWIDESTRING: {
      std::vector<unsigned short> v(length / 2 + 8, 0x7F7F);
      v.back() = 0;
      rc = cur->getWideString(col, v.data(), isNull);
      *out = zeltest::utf8(v.data());
      if (v[length / 2] != 0x7F7F) *out = "overrun";
      break;
    }
    case ltVARBYTES: {
      std::vector<unsigned char> v(length + 16, 0x7F);
      rc = cur->getBytes(col, v.data(), isNull);
      // A two-byte count, low byte first, stands before the data: BIT(10) holding 02 AA arrives as
      // 02 00 02 AA. The untouched fill would read as 32639.
      const unsigned n = v[0] | (v[1] << 8);
      *out = n <= length - 2 ? std::string(reinterpret_cast<char *>(&v[2]), n) : "overrun";
      break;
    }
    case ltBYTES: {
      std::vector<unsigned char> v(length + 16, 0x7F);
      rc = cur->getBytes(col, v.data(), isNull);
      *out = v[length] == 0x7F ? std::string(reinterpret_cast<char *>(v.data()), length)
                               : "overrun";
      break;
    }
    case ltBLOB: {
      uint32_t size = 0;
      rc = cur->getBlobSize(col, &size, isNull);
      if (rc != 0 || *isNull) break;
      // The bytes are returned as they come, so a text column must arrive as UTF-8 in a Unicode
      // profile and as Windows-1252 in an ANSI one.
      std::string v(size + 8, '\x7F');
      rc = cur->getBlob(col, &v[0], isNull, size);
      *out = v.substr(0, size);
      if (v[size] != '\x7F') *out = "overrun";
      break;
    }
  }
  return rc;
}

class TypesTest : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(GetParam()), 0);
    table = Unique("cur_types");
    Command cmd(conn.p);
    std::string create = "CREATE TABLE " + table + " (id INT PRIMARY KEY";
    for (size_t i = 0; i < std::size(kCases); ++i)
      create += ", c" + std::to_string(i) + " " + kCases[i].sqlType;
    cmd.Ok("DROP TABLE IF EXISTS " + table);
    cmd.Ok(create + ") CHARACTER SET utf8mb4");
    for (int row = 1; row <= 2; ++row) {
      std::string insert = "INSERT INTO " + table + " VALUES (" + std::to_string(row);
      for (const TypeCase &c : kCases) insert += ", " + Literal(c, row == 1 ? c.v1 : c.v2);
      cmd.Ok(insert + ")");
    }
    std::string nulls = "INSERT INTO " + table + " VALUES (3";
    for (size_t i = 0; i < std::size(kCases); ++i) nulls += ", NULL";
    cmd.Ok(nulls + ")");
  }
  void TearDown() override {
    // The test's own cursors and commands are locals and gone by now, so none still holds the
    // table.
    Command cmd(conn.p);
    cmd.Ok("DROP TABLE IF EXISTS " + table);
  }
  // Names the columns in kCases order after id, so case i is column i + 2 of the result, and one
  // text serves both the raw and the driver's reading.
  std::string Select() {
    std::string sql = "SELECT id";
    for (size_t i = 0; i < std::size(kCases); ++i) sql += ", c" + std::to_string(i);
    return sql + " FROM " + table + " ORDER BY id";
  }
  Connection conn;
  std::string table;
};

TEST_P(TypesTest, EveryTypeReadsBackAsTheServerHoldsIt) {
  const bool unicode = GetParam().unicode;
  // Raw gets the same flag as the profile because its text is compared unconverted with what the
  // getters return.
  Raw raw(unicode);
  auto serverRows = raw.Rows(Select());
  ASSERT_EQ(serverRows.size(), 3u);

  Command cmd(conn.p);
  Cursor cur;
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(cmd.Run(Select(), &cur), 0) << cmd.Error();
  log.Remove(conn.p);
  ASSERT_NE(cur.p, nullptr);
  // The trace names the call that took the result.
  const auto took = [&log](const std::string &call) {
    return std::count(log.texts.begin(), log.texts.end(), call);
  };
  const bool binary = GetParam().binary, streamed = GetParam().streamed;
  // At most one of the three result calls is expected. A profile that is both streamed and binary
  // expects none of them and shows itself by kStmtExecuteDirect.
  EXPECT_EQ(took(kUseResult), streamed && !binary ? 1 : 0);
  EXPECT_EQ(took(kStoreResult), !streamed && !binary ? 1 : 0);
  EXPECT_EQ(took(kStmtStoreResult), !streamed && binary ? 1 : 0);
  EXPECT_EQ(took(kStmtExecuteDirect), binary ? 1 : 0);
  unsigned short columns = 0;
  ASSERT_EQ(cur.p->getColumnCount(&columns), 0);
  ASSERT_EQ(columns, std::size(kCases) + 1);

  for (int row = 1; row <= 3; ++row) {
    ASSERT_EQ(cur.p->next(), 0) << "row " << row;
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const TypeCase &c = kCases[i];
      const unsigned short col = static_cast<unsigned short>(i + 2);
      SCOPED_TRACE(std::string(c.sqlType) + " row " + std::to_string(row));
      unsigned short type = 0, sub = 0;
      ASSERT_EQ(cur.p->getColumnType(col, &type, &sub), 0);
      EXPECT_EQ(type, unicode ? c.wideType : c.ansiType);
      EXPECT_EQ(sub, unicode ? c.wideSub : c.ansiSub);

      std::string value;
      // Neither 0 nor 1, so a flag the getter never set fails both checks.
      BOOL isNull = -1;
      ASSERT_EQ(Read(cur.p, col, &value, &isNull), 0);
      const auto &server = serverRows[row - 1][i + 1];
      if (row == 3) {
        EXPECT_EQ(isNull, 1);
        EXPECT_FALSE(server.has_value());
        continue;
      }
      EXPECT_EQ(isNull, 0);
      ASSERT_TRUE(server.has_value());
      std::string inserted = row == 1 ? c.v1 : c.v2;
      if (c.kind == kText && !unicode) inserted = ToAnsi(inserted);
      // The two comparisons separate causes: a mismatch with the inserted value alone means the
      // server stored something else, while a mismatch with both points to the getter.
      EXPECT_EQ(value, FromServerText(c.form, inserted)) << "the inserted value";
      EXPECT_EQ(value, FromServerText(c.form, *server)) << "the server's text";
    }
  }
  EXPECT_EQ(cur.p->next(), 10);
}

// NULL leaves the caller's value alone, except that dates and times read 0.
TEST_P(TypesTest, NullSetsTheFlagAndZeroesOnlyDatesAndTimes) {
  Command cmd(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT c15, c17, c8, c14 FROM " + table + " WHERE id = 3", &cur), 0)
      << cmd.Error();
  ASSERT_EQ(cur.p->next(), 0);
  BOOL isNull = 0;
  // Starting from 77 tells a value set to 0 from one left alone.
  int32_t date = 77, time = 77;
  EXPECT_EQ(cur.p->getDate(1, &date, &isNull), 0);
  EXPECT_EQ(isNull, 1);
  EXPECT_EQ(date, 0);
  // Reset before each call, or the 1 from the previous getter would satisfy the check.
  isNull = 0;
  EXPECT_EQ(cur.p->getTime(2, &time, &isNull), 0);
  EXPECT_EQ(isNull, 1);
  EXPECT_EQ(time, 0);
  int64_t big = 77;
  isNull = 0;
  EXPECT_EQ(cur.p->getInt64(3, &big, &isNull), 0);
  EXPECT_EQ(isNull, 1);
  EXPECT_EQ(big, 77);
  double d = 7.5;
  isNull = 0;
  EXPECT_EQ(cur.p->getDouble(4, &d, &isNull), 0);
  EXPECT_EQ(isNull, 1);
  EXPECT_EQ(d, 7.5);
}

// Rows with and without NULLs in turn: a value after a NULL of its column reads as itself.
TEST_P(TypesTest, NullsComeAndGoFromRowToRow) {
  Command cmd(conn.p);
  Cursor cur;
  // seq_1_to_7 is a virtual table of MariaDB's Sequence engine. The first column is NULL in rows 3
  // and 6, the second in 2, 4 and 6, so row 6 has both and rows 1, 5 and 7 neither.
  ASSERT_EQ(cmd.Run("SELECT IF(seq % 3 = 0, NULL, seq), IF(seq % 2 = 0, NULL, seq * 10) "
                    "FROM seq_1_to_7 ORDER BY seq",
                    &cur),
            0)
      << cmd.Error();
  for (int32_t seq = 1; seq <= 7; ++seq) {
    SCOPED_TRACE("row " + std::to_string(seq));
    ASSERT_EQ(cur.p->next(), 0);
    int64_t a = -1, b = -1;
    BOOL aNull = 0, bNull = 0;
    ASSERT_EQ(cur.p->getInt64(1, &a, &aNull), 0);
    ASSERT_EQ(cur.p->getInt64(2, &b, &bNull), 0);
    EXPECT_EQ(aNull, seq % 3 == 0);
    EXPECT_EQ(bNull, seq % 2 == 0);
    if (!aNull) EXPECT_EQ(a, seq);
    if (!bNull) EXPECT_EQ(b, seq * 10);
  }
  EXPECT_EQ(cur.p->next(), 10);
}

// The values the design names, checked literally rather than against the server's text.
TEST_P(TypesTest, NamedValues) {
  Command cmd(conn.p);
  Cursor cur;
  // The result order is TINYINT, INT and BIGINT UNSIGNED, DECIMAL, TIME, DATE, and the getters
  // below use these positions, 1 to 6.
  ASSERT_EQ(cmd.Run("SELECT c1, c7, c9, c10, c17, c15 FROM " + table + " WHERE id = 1", &cur), 0)
      << cmd.Error();
  ASSERT_EQ(cur.p->next(), 0);
  BOOL isNull = -1;
  signed char i8 = 0;
  short i16 = 0;
  // Unsigned maxima: the getters of the signed types refuse them (6) instead of wrapping.
  EXPECT_EQ(cur.p->getInt8(1, &i8, &isNull), 6);  // TINYINT UNSIGNED 255
  EXPECT_EQ(i8, 0);
  EXPECT_EQ(cur.p->getShort(1, &i16, &isNull), 0);
  EXPECT_EQ(i16, 255);
  int32_t i32 = 0;
  EXPECT_EQ(cur.p->getLong(2, &i32, &isNull), 6);  // INT UNSIGNED 4294967295
  EXPECT_EQ(i32, 0);
  int64_t i64 = 0;
  EXPECT_EQ(cur.p->getInt64(2, &i64, &isNull), 0);
  // This value also serves the refusal that follows, so the two calls must keep their order.
  EXPECT_EQ(i64, 4294967295);
  EXPECT_EQ(cur.p->getInt64(3, &i64, &isNull), 6);  // BIGINT UNSIGNED 18446744073709551615
  EXPECT_EQ(i64, 4294967295) << "a refusal leaves the value";
  FMTBcd bcd;
  EXPECT_EQ(cur.p->getBcd(3, &bcd, &isNull), 0);
  const uint8_t maximum[] = {20, 0, 0x18, 0x44, 0x67, 0x44, 0x07, 0x37, 0x09, 0x55, 0x16, 0x15};
  EXPECT_EQ(memcmp(&bcd, maximum, sizeof maximum), 0);
  EXPECT_EQ(cur.p->getBcd(4, &bcd, &isNull), 0);  // DECIMAL(10,2) -12345678.90
  // The zero after the digits matters: bcd still holds the earlier number, whose 0x37 stood in
  // that byte, so the getter must have cleared it.
  const uint8_t expected[] = {10, 0x82, 0x12, 0x34, 0x56, 0x78, 0x90, 0};
  EXPECT_EQ(memcmp(&bcd, expected, sizeof expected), 0);
  int32_t time = 0;
  EXPECT_EQ(cur.p->getTime(5, &time, &isNull), 0);  // TIME 10:20:30
  // 10 * 3600000 + 20 * 60000 + 30 * 1000.
  EXPECT_EQ(time, 37230000);
  int32_t date = 0;
  EXPECT_EQ(cur.p->getDate(6, &date, &isNull), 0);  // DATE 2024-03-05
  // The 2023 full years make 738885 days with 490 leap days, and 5 March is day 65 of 2024.
  EXPECT_EQ(date, 738950);
}

INSTANTIATE_TEST_SUITE_P(Connections, TypesTest, ::testing::ValuesIn(Profiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace curtest
