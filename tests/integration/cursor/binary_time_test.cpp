// Values that come back as they were stored, through the object interface: binary strings as
// bytes (and as text with BinaryAsText=1), TIME values that are negative or of 24 hours and more,
// and the milliseconds of TIME(3), read and sent. Each table runs under every connection profile
// (ANSI and Unicode, stored and streamed).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "cursorenv.h"

namespace curtest {
namespace {

using zeltest::everyByte;
using zeltest::hex;

// A connection of the profile with BinaryAsText=1 besides its own settings.
SQLResult OpenAsText(Connection &conn, const Profile &profile) {
  // Open is called directly because the extra setting has to be in the settings string. A profile
  // without settings gets "BinaryAsText=1" alone, since joining would leave a leading comma.
  conn.unicode = profile.unicode;
  const std::string settings = profile.Settings();
  return conn.Open(profile.unicode ? "utf8mb4" : "", "",
                   settings.empty() ? "BinaryAsText=1" : settings + ",BinaryAsText=1");
}

// The bytes getBytes gives for a column of its logical type; "overrun" when it wrote past the
// column length.
std::string Bytes(SQL5Cursor *cur, unsigned short col, SQLResult *pRc, BOOL *pbIsNull) {
  unsigned short type = 0, sub = 0;
  uint32_t length = 0;
  cur->getColumnType(col, &type, &sub);
  cur->getColumnLength(col, &length);
  // Sixteen spare bytes of 0x7F follow the column length. If getBytes writes past the end, the
  // first of them changes, and the spare room keeps a small overrun inside the vector.
  std::vector<unsigned char> v(length + 16, 0x7F);
  *pRc = cur->getBytes(col, v.data(), pbIsNull);
  if (v[length] != 0x7F) return "overrun";
  if (type == ltBYTES) return std::string(reinterpret_cast<char *>(v.data()), length);
  // A ltVARBYTES value starts with its length in two bytes, low byte first, and the column length
  // counts them: VARBINARY(300) has length 302 and at most 300 data bytes. A buffer left untouched
  // reads as 0x7F7F, which is also above that limit and comes back as "overrun".
  const unsigned n = v[0] | (v[1] << 8);
  if (n > length - 2) return "overrun";
  return std::string(reinterpret_cast<char *>(&v[2]), n);
}

// Each test gets its own connection and a table of three rows: full values, a full BINARY beside
// an empty VARBINARY, and NULLs. The table is an ordinary one, not a temporary one, because some
// tests read it through a second connection as well, and so TearDown has to drop it.
class BinaryTest : public ::testing::TestWithParam<Profile> {
 protected:
  // BINARY holds at most 255 bytes: its two rows hold every byte value between them.
  const std::string kUp = everyByte(false).substr(0, 255);
  const std::string kDown = everyByte(true).substr(0, 255);

  void SetUp() override {
    ASSERT_EQ(conn.Connect(GetParam()), 0);
    table = Unique("cur_binary");
    Command cmd(conn.p);
    cmd.Ok("DROP TABLE IF EXISTS " + table);
    cmd.Ok("CREATE TABLE " + table +
           " (id INT PRIMARY KEY, b BINARY(255), vb VARBINARY(300), "
           "t VARCHAR(10) COLLATE utf8mb4_bin) CHARACTER SET utf8mb4");
    // The bytes are written as X'..' literals, so the statement stays plain ASCII and the
    // connection's character set cannot alter them on the way in.
    cmd.Ok("INSERT INTO " + table + " VALUES (1, X'" + hex(kUp) + "', X'" + hex(everyByte(false)) +
           "', 'abc'), (2, X'" + hex(kDown) + "', '', 'x'), (3, NULL, NULL, NULL)");
  }
  void TearDown() override {
    Command cmd(conn.p);
    cmd.Ok("DROP TABLE IF EXISTS " + table);
  }
  Connection conn;
  std::string table;
};

TEST_P(BinaryTest, EveryByteValueComesBackWithGetBytes) {
  Command cmd(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT b, vb FROM " + table + " ORDER BY id", &cur), 0) << cmd.Error();
  const std::string expected[3][2] = {
      {kUp, everyByte(false)}, {kDown, ""}, {"", ""}};
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(cur.p->next(), 0);
    for (unsigned short col = 1; col <= 2; ++col) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + " column " + std::to_string(col));
      // Both outputs start at -1, which neither a success nor a real null flag gives, so an output
      // that was not written shows up.
      SQLResult rc = -1;
      BOOL isNull = -1;
      const std::string got = Bytes(cur.p, col, &rc, &isNull);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(isNull, row == 2 ? 1 : 0);
      // For the NULL row the return code and the flag are what is checked; the contents of the
      // buffer are not compared.
      if (row < 2) {
        // Comparing in hex keeps zero bytes and unprintable values readable in a failure message.
        EXPECT_EQ(hex(got), hex(expected[row][col - 1]));
      }
    }
  }
  EXPECT_EQ(cur.p->next(), 10);
}

// Read as text a binary string would be cut (at its first zero byte, and where the buffer its
// description sizes ends): the text getters refuse it whole, with 7 and a message naming the
// ways that read it, and write nothing. BinaryAsText=1 reads the same columns as text.
TEST_P(BinaryTest, TheTextGettersRefuseBytesWhole) {
  // C++ turns the doubled backslash into one, and the server reads \0 as a zero byte, so the third
  // column holds five bytes: b, i, n, zero, x. It covers an expression beside the two table
  // columns.
  const std::string select =
      "SELECT b, vb, CAST('bin\\0x' AS BINARY) FROM " + table + " ORDER BY id";
  Connection asText;
  ASSERT_EQ(OpenAsText(asText, GetParam()), 0);
  Command cmd(conn.p), oldCmd(asText.p);
  Cursor cur, old;
  ASSERT_EQ(cmd.Run(select, &cur), 0) << cmd.Error();
  ASSERT_EQ(oldCmd.Run(select, &old), 0) << oldCmd.Error();
  // The loop stops before the third row, whose b and vb are NULL, because the text reads below
  // expect isNull to be 0.
  for (int row = 0; row < 2; ++row) {
    ASSERT_EQ(cur.p->next(), 0);
    ASSERT_EQ(old.p->next(), 0);
    for (unsigned short col = 1; col <= 3; ++col) {
      SCOPED_TRACE("row " + std::to_string(row + 1) + " column " + std::to_string(col));
      uint32_t length = 0;
      ASSERT_EQ(cur.p->getColumnLength(col, &length), 0);
      BOOL isNull = -1;
      // The buffer is filled with a marker, so that a refusal which had already copied something,
      // or had just written a terminator, would be seen in the first element.
      std::vector<char> narrow(length + 8, '\x7F');
      EXPECT_EQ(cur.p->getString(col, narrow.data(), &isNull), 7);
      EXPECT_EQ(narrow[0], '\x7F') << "a refusal writes nothing";
      EXPECT_EQ(isNull, -1);
      EXPECT_NE(cmd.Error().find("GetBytes"), std::string::npos) << cmd.Error();
      EXPECT_NE(cmd.Error().find("BinaryAsText"), std::string::npos) << cmd.Error();
      std::vector<unsigned short> wide(length + 8, 0x7F7F);
      EXPECT_EQ(cur.p->getWideString(col, wide.data(), &isNull), 7);
      EXPECT_EQ(wide[0], 0x7F7F) << "a refusal writes nothing";
      // The text columns of BinaryAsText=1 read as before.
      uint32_t oldLength = 0;
      ASSERT_EQ(old.p->getColumnLength(col, &oldLength), 0);
      // Sized in 16-bit units although the length counts bytes, so one buffer is large enough for
      // the wide getter and the narrow one.
      std::vector<unsigned short> before(oldLength + 8, 0);
      if (GetParam().unicode) {
        EXPECT_EQ(old.p->getWideString(col, before.data(), &isNull), 0);
      } else {
        EXPECT_EQ(old.p->getString(col, reinterpret_cast<char *>(before.data()), &isNull), 0);
      }
      EXPECT_EQ(isNull, 0);
    }
  }
}

// Binary strings of columns and of expressions are bytes; BinaryAsText=1 describes them as the
// text they were described as before, of the same field length.
TEST_P(BinaryTest, DescriptionsWithAndWithoutBinaryAsText) {
  const bool unicode = GetParam().unicode;
  Raw raw(unicode);
  // The expected ciphertext is asked of the server on a separate connection instead of being
  // written here. One byte of plain text is padded to one AES block, hence the 16 bytes.
  auto rows = raw.Rows("SELECT AES_ENCRYPT('x', 'k')");
  ASSERT_EQ(rows.size(), 1u);
  const std::string encrypted = rows[0][0].value_or("");
  ASSERT_EQ(encrypted.size(), 16u);
  // Strings with zero bytes are built with an explicit length, because a plain literal would end
  // at the first zero: "\0\xFF\x10" would become empty. The cast to BINARY(5) pads 'ab' with three
  // zero bytes.
  struct Case {
    const char *expr;
    uint16_t type;
    std::string bytes;
  } cases[] = {
      {"b", ltBYTES, kUp},
      {"vb", ltVARBYTES, everyByte(false)},
      {"UNHEX('00FF10')", ltVARBYTES, std::string("\0\xFF\x10", 3)},
      {"AES_ENCRYPT('x', 'k')", ltVARBYTES, encrypted},
      {"CAST('ab' AS BINARY)", ltVARBYTES, "ab"},
      {"CAST('ab' AS BINARY(5))", ltVARBYTES, std::string("ab\0\0\0", 5)},
      {"X'00FF'", ltVARBYTES, std::string("\0\xFF", 2)},
  };
  std::string select = "SELECT ";
  // The order of cases fixes the column numbers: case i is column i + 1, and t follows as the last
  // column. A new case must therefore keep b and vb in the first two places, which the field
  // length check below relies on.
  for (const Case &c : cases) select += std::string(c.expr) + ", ";
  select += "t FROM " + table + " WHERE id = 1";

  Connection asText;
  ASSERT_EQ(OpenAsText(asText, GetParam()), 0);
  Command bytesCmd(conn.p), textCmd(asText.p);
  Cursor bytes, text;
  ASSERT_EQ(bytesCmd.Run(select, &bytes), 0) << bytesCmd.Error();
  ASSERT_EQ(textCmd.Run(select, &text), 0) << textCmd.Error();
  ASSERT_EQ(bytes.p->next(), 0);
  ASSERT_EQ(text.p->next(), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.expr);
    const unsigned short col = static_cast<unsigned short>(i + 1);
    unsigned short type = 0, sub = 0;
    uint32_t length = 0;
    short precision = 0, scale = 0;
    BOOL nullable = 0, searchable = 0;
    ASSERT_EQ(bytes.p->getColumnType(col, &type, &sub), 0);
    ASSERT_EQ(bytes.p->getColumnLength(col, &length), 0);
    ASSERT_EQ(bytes.p->getColumnPrecision(col, &precision), 0);
    ASSERT_EQ(bytes.p->getColumnScale(col, &scale), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(sub, 0);
    // field is the number of data bytes without the two-byte length prefix: 255 for b, and 302 - 2
    // = 300 for vb.
    const uint32_t field = type == ltVARBYTES ? length - 2 : length;
    // The precision comes back in a signed short. Going through uint16_t keeps a value above 32767
    // from turning into a huge number by sign extension.
    EXPECT_EQ(uint32_t(uint16_t(precision)), field);
    if (i < 2) {
      EXPECT_EQ(field, i == 0 ? 255u : 300u);
    }
    EXPECT_EQ(bytes.p->isNullable(col, &nullable), 0);
    // The X'00FF' literal is the one case starting with a capital X, and the one that cannot be
    // NULL. The table columns are declared without NOT NULL, and the function and cast results
    // count as nullable.
    EXPECT_EQ(nullable, c.expr[0] == 'X' ? 0 : 1);
    EXPECT_EQ(bytes.p->isSearchable(col, &searchable), 0);
    EXPECT_EQ(searchable, 1);
    SQLResult rc = -1;
    BOOL isNull = -1;
    EXPECT_EQ(hex(Bytes(bytes.p, col, &rc, &isNull)), hex(c.bytes));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(isNull, 0);

    unsigned short textType = 0, textSub = 0;
    uint32_t textLength = 0;
    short textPrecision = 0, textScale = 0;
    ASSERT_EQ(text.p->getColumnType(col, &textType, &textSub), 0);
    ASSERT_EQ(text.p->getColumnLength(col, &textLength), 0);
    ASSERT_EQ(text.p->getColumnPrecision(col, &textPrecision), 0);
    ASSERT_EQ(text.p->getColumnScale(col, &textScale), 0);
    EXPECT_EQ(textType, unicode ? ltWIDESTRING : ltSTRING);
    // Fixed length survives the change to text: BINARY is described like a CHAR, the other binary
    // strings like a VARCHAR.
    EXPECT_EQ(textSub, c.type == ltBYTES ? subFIXED : 0);
    // Text needs room for a terminator, and two bytes a character when wide. For b, with field
    // 255, that is 512 on a Unicode connection and 256 on an ANSI one.
    EXPECT_EQ(textLength, unicode ? (field + 1) * 2 : field + 1);
    EXPECT_EQ(textPrecision, precision);
    EXPECT_EQ(textScale, scale);
    std::vector<unsigned char> buffer(textLength + 8);
    EXPECT_EQ(text.p->getBytes(col, buffer.data(), &isNull), 7) << "text has no bytes";
  }
  // Text of a binary collation is text either way.
  const unsigned short t = static_cast<unsigned short>(std::size(cases) + 1);
  // t is compared by its code values under utf8mb4_bin but still holds characters, so neither
  // connection may describe it as bytes.
  for (SQL5Cursor *cur : {bytes.p, text.p}) {
    unsigned short type = 0, sub = 0;
    ASSERT_EQ(cur->getColumnType(t, &type, &sub), 0);
    EXPECT_EQ(type, unicode ? ltWIDESTRING : ltSTRING);
  }
}

// TIME values as the server writes them. 6 leaves the caller's value as it was (-7).
struct TimeCase {
  const char *expr;
  SQLResult rc;
  int32_t ms;
};
// Values are milliseconds since midnight: 10:20:30 is 36000000 + 1200000 + 30000 = 37230000. The
// accepted range is 0 to 86399999, so 23:59:59.999 is read and 24:00:00 is refused. Shorter
// fractions are scaled, .5 giving 500, and digits beyond the third do not show. The half-second
// negative case has zero hours, minutes and seconds, so its sign has to be noticed on its own.
const TimeCase kTimes[] = {
    {"CAST('10:20:30' AS TIME)", 0, 37230000},
    {"CAST('10:20:30.123' AS TIME(3))", 0, 37230123},
    {"CAST('10:20:30.123456' AS TIME(6))", 0, 37230123},
    {"CAST('10:20:30.5' AS TIME(1))", 0, 37230500},
    {"CAST('23:59:59.999' AS TIME(3))", 0, 86399999},
    {"CAST('00:00:00' AS TIME)", 0, 0},
    {"CAST('-00:00:01' AS TIME)", 6, -7},
    {"CAST('-00:00:00.5' AS TIME(1))", 6, -7},
    {"CAST('-01:00:00' AS TIME)", 6, -7},
    {"CAST('24:00:00' AS TIME)", 6, -7},
    {"CAST('100:00:00' AS TIME)", 6, -7},
    {"CAST('838:59:59' AS TIME)", 6, -7},
    {"CAST('-838:59:59.999' AS TIME(3))", 6, -7},
};

class TimeTest : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override { ASSERT_EQ(conn.Connect(GetParam()), 0); }
  Connection conn;
};

TEST_P(TimeTest, NegativeLongAndFractionalTimes) {
  std::string select = "SELECT ";
  for (const TimeCase &c : kTimes) select += std::string(c.expr) + ", ";
  // The closing 1 takes up the comma left by the loop; it is not read.
  select += "1";
  Command cmd(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run(select, &cur), 0) << cmd.Error();
  ASSERT_EQ(cur.p->next(), 0);
  for (size_t i = 0; i < std::size(kTimes); ++i) {
    SCOPED_TRACE(kTimes[i].expr);
    // -7 is outside the range of a valid result, so it tells a refused value from a time of 0.
    int32_t ms = -7;
    BOOL isNull = -1;
    EXPECT_EQ(cur.p->getTime(static_cast<unsigned short>(i + 1), &ms, &isNull), kTimes[i].rc);
    EXPECT_EQ(ms, kTimes[i].ms);
  }
}

// Milliseconds go to the server with the parameter and come back with the value.
TEST_P(TimeTest, MillisecondsOfATime3RoundTripThroughAParameter) {
  Command cmd(conn.p);
  cmd.Ok("CREATE TEMPORARY TABLE cur_time3 (id INT, t TIME(3))");
  // The values include the last millisecond of the day, a lone millisecond, and midnight, which
  // must arrive as a time of 0 and not as NULL.
  const int32_t kValues[] = {37230123, 37230000, 86399999, 1, 0};
  ASSERT_EQ(cmd.Prepare("INSERT INTO cur_time3 VALUES (?, ?)", 2), 0) << cmd.Error();
  for (int32_t i = 0; i < int32_t(std::size(kValues)); ++i) {
    int32_t value = kValues[i];
    // Parameters are passed by address with the size 4 of an int32_t. i and value both live until
    // Execute has run, so the pointers stay valid throughout.
    ASSERT_EQ(cmd.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &i, 0), 0);
    ASSERT_EQ(cmd.p->setParameter(2, 0, paramIN, ltTIME, 0, 0, 0, 4, &value, 0), 0);
    ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
  }
  Cursor cur;
  // The server's own text of the value is read beside it. An error made in sending and undone in
  // reading would leave the first column right, but not the second: 1 must be stored as
  // 00:00:00.001.
  ASSERT_EQ(cmd.Run("SELECT t, CAST(t AS CHAR) FROM cur_time3 ORDER BY id", &cur), 0)
      << cmd.Error();
  const char *kTexts[] = {"10:20:30.123", "10:20:30.000", "23:59:59.999", "00:00:00.001",
                          "00:00:00.000"};
  for (size_t i = 0; i < std::size(kValues); ++i) {
    SCOPED_TRACE(kTexts[i]);
    ASSERT_EQ(cur.p->next(), 0);
    int32_t ms = -7;
    BOOL isNull = -1;
    EXPECT_EQ(cur.p->getTime(1, &ms, &isNull), 0);
    EXPECT_EQ(ms, kValues[i]);
    std::vector<char> narrow(64, 0);
    std::vector<unsigned short> wide(64, 0);
    if (GetParam().unicode) {
      EXPECT_EQ(cur.p->getWideString(2, wide.data(), &isNull), 0);
      EXPECT_EQ(zeltest::utf8(wide.data()), kTexts[i]);
    } else {
      EXPECT_EQ(cur.p->getString(2, narrow.data(), &isNull), 0);
      EXPECT_STREQ(narrow.data(), kTexts[i]);
    }
  }
}

// GoogleTest puts the returned name into the test's name, so profile names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Connections, TimeTest, ::testing::ValuesIn(Profiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Connections, BinaryTest, ::testing::ValuesIn(Profiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace curtest
