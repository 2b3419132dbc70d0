// No value comes back different from what the server holds: each type's extreme values read
// through every profile (ANSI and Unicode, stored and streamed, text and binary path) on both
// host interfaces. One table per rule: unsigned integers keep their values, timestamps their
// milliseconds, text with a binary collation is text, byte columns refuse the text getters, a
// TIME beyond one day says why it cannot be read; and each old-behaviour setting restores the
// old description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flatenv.h"
#include "valuesenv.h"

namespace valtest {
namespace {

using objenv::Unique;

// kText reads with the string getter of the connection: narrow on ANSI, wide on Unicode.
constexpr int kTextType = -1;
constexpr Get kText = static_cast<Get>(100);

struct Case {
  const char *sqlType;
  const char *literal;    // stored in row 1
  const char *settings;   // added to the profile's, "" for none
  int type, sub;          // described; kTextType: ltSTRING on ANSI, ltWIDESTRING on Unicode
  int wideSub;            // the subtype on a Unicode connection where it differs, else -1
  Get get;
  std::string expected;   // Rendered() of the answer: the value, or "rc N"
  std::vector<std::string> inMessage;  // each must be part of a failure's message
  int precision = -1;     // checked when not -1
};

// Creates the table of a rule's cases, one column each, with row 1 holding the cases' literals
// and row 2 NULL everywhere; the table's name.
std::string MakeTable(const std::vector<Case> &cases) {
  std::string table = Unique("vt");
  std::string create = "CREATE TABLE " + table + " (k INT PRIMARY KEY";
  std::string insert = "INSERT INTO " + table + " VALUES (1";
  std::string nulls = "INSERT INTO " + table + " (k) VALUES (2)";
  for (size_t i = 0; i < cases.size(); ++i) {
    create += ", c" + std::to_string(i) + " " + cases[i].sqlType;
    insert += std::string(", ") + cases[i].literal;
  }
  create += ") CHARACTER SET utf8mb4";
  auto session = NewSession(Host::kObject);
  std::string message;
  EXPECT_EQ(0, session->Open(objenv::Profiles()[1], "", &message)) << message;
  session->Run("DROP TABLE IF EXISTS " + table);
  session->Run(create);
  session->Run(insert + ")");
  session->Run(nulls);
  return table;
}

void DropTable(const std::string &table) {
  auto session = NewSession(Host::kObject);
  std::string message;
  if (session->Open(objenv::Profiles()[1], "", &message) == 0)
    session->Run("DROP TABLE IF EXISTS " + table);
}

// Every case of the table on every way: its description, its value in row 1, NULL in row 2.
void CheckCases(const std::vector<Case> &cases) {
  const std::string table = MakeTable(cases);
  for (const Way &way : Ways()) {
    SCOPED_TRACE(way.Name());
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case &c = cases[i];
      SCOPED_TRACE(std::string(c.sqlType) + " " + c.literal + " [" + c.settings + "] " +
                   GetName(c.get == kText ? Get::kString : c.get));
      auto session = NewSession(way.host);
      std::string message;
      ASSERT_EQ(0, session->Open(way.profile, c.settings, &message)) << message;
      const std::string column = "c" + std::to_string(i);
      ASSERT_EQ(0, session->Query("SELECT " + column + " FROM " + table + " ORDER BY k", &message))
          << message;
      const bool unicode = way.profile.unicode;
      const Desc d = session->Describe(0);
      ASSERT_EQ(0, d.rc);
      const int type = c.type != kTextType ? c.type : unicode ? ltWIDESTRING : ltSTRING;
      EXPECT_EQ(type, d.type);
      EXPECT_EQ(unicode && c.wideSub >= 0 ? c.wideSub : c.sub, d.sub);
      if (c.precision != -1) {
        EXPECT_EQ(c.precision, d.precision);
      }
      const Get get = c.get != kText ? c.get : unicode ? Get::kWide : Get::kString;
      ASSERT_EQ(0, session->Next());
      const Answer a = session->Read(0, get);
      EXPECT_EQ(c.expected, Rendered(a)) << a.message;
      if (a.rc != 0) {
        EXPECT_FALSE(a.message.empty()) << "a refusal without a message";
      }
      for (const std::string &part : c.inMessage)
        EXPECT_NE(std::string::npos, a.message.find(part)) << a.message;
      ASSERT_EQ(0, session->Next());
      // A getter the type refuses refuses a NULL alike; a value it refuses reads as NULL.
      EXPECT_EQ(c.expected == "rc 7" ? "rc 7" : "NULL", Rendered(session->Read(0, get)));
      EXPECT_EQ(ZEL_ERR_EOF, session->Next());
    }
  }
  DropTable(table);
}

const std::string kAllOnes = "b'" + std::string(64, '1') + "'";

TEST(Values, UnsignedIntegersHoldTheirValues) {
  CheckCases({
      {"TINYINT UNSIGNED", "255", "", ltINT16, 0, -1, Get::kInt16, "255"},
      {"TINYINT UNSIGNED", "255", "", ltINT16, 0, -1, Get::kInt8, "rc 6", {"255"}},
      {"TINYINT UNSIGNED", "127", "", ltINT16, 0, -1, Get::kInt8, "127"},
      {"SMALLINT UNSIGNED", "65535", "", ltINT32, 0, -1, Get::kInt32, "65535"},
      {"SMALLINT UNSIGNED ZEROFILL", "65535", "", ltINT32, 0, -1, Get::kInt16, "rc 6", {"65535"}},
      {"SMALLINT UNSIGNED", "32767", "", ltINT32, 0, -1, Get::kInt16, "32767"},
      {"MEDIUMINT UNSIGNED", "16777215", "", ltINT32, 0, -1, Get::kInt32, "16777215"},
      {"INT UNSIGNED", "4294967295", "", ltINT64, 0, -1, Get::kInt64, "4294967295"},
      {"INT UNSIGNED", "4294967295", "", ltINT64, 0, -1, Get::kInt32, "rc 6", {"4294967295"}},
      {"INT UNSIGNED", "2147483647", "", ltINT64, 0, -1, Get::kInt32, "2147483647"},
      {"BIGINT UNSIGNED", "18446744073709551615", "", ltBCD, 0, -1, Get::kBcd,
       "18446744073709551615", {}, 20},
      {"BIGINT UNSIGNED", "9223372036854775808", "", ltBCD, 0, -1, Get::kInt64, "rc 6",
       {"9223372036854775808"}},
      {"BIGINT UNSIGNED", "9223372036854775807", "", ltBCD, 0, -1, Get::kInt64,
       "9223372036854775807"},
      {"BIGINT UNSIGNED", "0", "", ltBCD, 0, -1, Get::kBcd, "0"},
      {"YEAR", "2155", "", ltINT16, 0, -1, Get::kInt16, "2155"},
      {"BIT(64)", kAllOnes.c_str(), "", ltVARBYTES, 0, -1, Get::kBytes, "FFFFFFFFFFFFFFFF"},
      {"BIT(9)", "b'100000001'", "", ltVARBYTES, 0, -1, Get::kBytes, "0101"},
      // Signed columns keep their types.
      {"TINYINT", "-128", "", ltINT8, 0, -1, Get::kInt8, "-128"},
      {"SMALLINT", "-32768", "", ltINT16, 0, -1, Get::kInt16, "-32768"},
      {"INT", "-2147483648", "", ltINT32, 0, -1, Get::kInt32, "-2147483648"},
      {"BIGINT", "-9223372036854775808", "", ltINT64, 0, -1, Get::kInt64, "-9223372036854775808"},
      // The old descriptions, which still refuse what they cannot hold instead of wrapping it.
      {"TINYINT UNSIGNED", "255", "UnsignedAsSigned=1", ltINT8, 0, -1, Get::kInt8, "rc 6",
       {"255"}},
      {"TINYINT UNSIGNED", "100", "UnsignedAsSigned=1", ltINT8, 0, -1, Get::kInt8, "100"},
      {"SMALLINT UNSIGNED", "65535", "UnsignedAsSigned=1", ltINT16, 0, -1, Get::kInt16, "rc 6"},
      {"MEDIUMINT UNSIGNED", "16777215", "UnsignedAsSigned=1", ltINT32, 0, -1, Get::kInt32,
       "16777215"},
      {"INT UNSIGNED", "4294967295", "UnsignedAsSigned=1", ltINT32, 0, -1, Get::kInt32, "rc 6"},
      {"BIGINT UNSIGNED", "18446744073709551615", "UnsignedAsSigned=1", ltINT64, 0, -1,
       Get::kInt64, "rc 6", {"18446744073709551615"}},
      {"BIGINT UNSIGNED", "42", "UnsignedAsSigned=1", ltINT64, 0, -1, Get::kInt64, "42"},
  });
}

TEST(Values, TimestampsKeepTheirMilliseconds) {
  CheckCases({
      {"DATETIME(6)", "'9999-12-31 23:59:59.999999'", "", ltTIMESTAMP, 0, -1, Get::kTimeStamp,
       "9999-12-31 23:59:59.999"},
      {"DATETIME(3)", "'2024-03-05 12:34:56.789'", "", ltTIMESTAMP, 0, -1, Get::kTimeStamp,
       "2024-03-05 12:34:56.789"},
      {"DATETIME(6)", "'1000-01-01 00:00:00.000999'", "", ltTIMESTAMP, 0, -1, Get::kTimeStamp,
       "1000-01-01 00:00:00.000"},
      {"DATETIME(1)", "'2024-03-05 12:34:56.5'", "", ltTIMESTAMP, 0, -1, Get::kTimeStamp,
       "2024-03-05 12:34:56.500"},
      {"TIMESTAMP(6) NULL", "'2038-01-19 03:14:07.999999'", "", ltTIMESTAMP, 0, -1,
       Get::kTimeStamp, "2038-01-19 03:14:07.999"},
      {"DATETIME", "'2024-03-05 12:34:56'", "", ltTIMESTAMP, 0, -1, Get::kTimeStamp,
       "2024-03-05 12:34:56.000"},
      {"DATETIME(3)", "'2024-03-05 12:34:56.789'", "TimestampFraction=0", ltTIMESTAMP, 0, -1,
       Get::kTimeStamp, "2024-03-05 12:34:56.000"},
  });
}

TEST(Values, TextWithABinaryCollationIsText) {
  CheckCases({
      {"JSON", "'{\"a\": [1, 2], \"b\": null}'", "", ltBLOB, subMEMO, subWIDEMEMO, Get::kBlob,
       "{\"a\": [1, 2], \"b\": null}"},
      {"TEXT COLLATE utf8mb4_bin", "'abc'", "", ltBLOB, subMEMO, subWIDEMEMO, Get::kBlob, "abc"},
      {"LONGTEXT CHARACTER SET latin1 COLLATE latin1_bin", "'x'", "", ltBLOB, subMEMO,
       subWIDEMEMO, Get::kBlob, "x"},
      {"TINYTEXT", "'t'", "", ltBLOB, subMEMO, subWIDEMEMO, Get::kBlob, "t"},
      {"VARCHAR(8) COLLATE utf8mb4_bin", "'v'", "", kTextType, 0, -1, kText, "v"},
      {"BLOB", "X'00FF'", "", ltBLOB, subBINARY, -1, Get::kBlob, std::string("\0\xFF", 2)},
      {"LONGBLOB", "X'7B7D'", "", ltBLOB, subBINARY, -1, Get::kBlob, "{}"},
      // The old rule: the binary flag of the collation made a blob.
      {"JSON", "'[]'", "BinaryAsText=1", ltBLOB, subBINARY, -1, Get::kBlob, "[]"},
      {"TEXT COLLATE utf8mb4_bin", "'abc'", "BinaryAsText=1", ltBLOB, subBINARY, -1, Get::kBlob,
       "abc"},
  });
}

TEST(Values, ByteColumnsReadWholeOrRefuseTheTextGetters) {
  const std::string every = zeltest::everyByte(false);
  const std::string every255 = "X'" + zeltest::hex(every.substr(1)) + "'";
  const std::string every256 = "X'" + zeltest::hex(every) + "'";
  const std::vector<std::string> why = {"GetBytes", "BinaryAsText"};
  CheckCases({
      {"BINARY(5)", "'abc'", "", ltBYTES, 0, -1, Get::kBytes, "6162630000"},
      {"BINARY(5)", "'abc'", "", ltBYTES, 0, -1, Get::kString, "rc 7", why},
      {"BINARY(5)", "'abc'", "", ltBYTES, 0, -1, Get::kWide, "rc 7", why},
      {"VARBINARY(3)", "X'616263'", "", ltVARBYTES, 0, -1, Get::kBytes, "616263"},
      {"VARBINARY(3)", "X'616263'", "", ltVARBYTES, 0, -1, Get::kString, "rc 7", why},
      {"VARBINARY(3)", "X'616263'", "", ltVARBYTES, 0, -1, Get::kWide, "rc 7", why},
      {"BINARY(255)", every255.c_str(), "", ltBYTES, 0, -1, Get::kBytes,
       zeltest::hex(every.substr(1))},
      {"VARBINARY(256)", every256.c_str(), "", ltVARBYTES, 0, -1, Get::kBytes,
       zeltest::hex(every)},
      {"VARBINARY(256)", every256.c_str(), "", ltVARBYTES, 0, -1, Get::kWide, "rc 7", why},
      // BinaryAsText=1 describes them as text again, read as text.
      {"BINARY(5)", "'abc'", "BinaryAsText=1", kTextType, subFIXED, -1, kText, "abc"},
      {"VARBINARY(3)", "X'616263'", "BinaryAsText=1", kTextType, 0, -1, kText, "abc"},
  });
}

TEST(Values, TimesBeyondOneDaySayHowToReadThem) {
  const std::string range = "is outside 00:00:00\xE2\x80\x93" "23:59:59.999; read it as text "
                            "with TimeAsText=1";
  CheckCases({
      {"TIME", "'-838:59:59'", "", ltTIME, 0, -1, Get::kTime, "rc 6",
       {"TIME value -838:59:59 " + range}},
      {"TIME", "'838:59:59'", "", ltTIME, 0, -1, Get::kTime, "rc 6",
       {"TIME value 838:59:59 " + range}},
      {"TIME", "'24:00:00'", "", ltTIME, 0, -1, Get::kTime, "rc 6", {"TIME value 24:00:00 "}},
      {"TIME(3)", "'-00:00:00.5'", "", ltTIME, 0, -1, Get::kTime, "rc 6",
       {"TIME value -00:00:00.500 "}},
      {"TIME(3)", "'23:59:59.999'", "", ltTIME, 0, -1, Get::kTime, "23:59:59.999"},
      {"TIME", "'00:00:00'", "", ltTIME, 0, -1, Get::kTime, "00:00:00.000"},
      // TimeAsText=1: the server's text, whatever the value.
      {"TIME", "'-838:59:59'", "TimeAsText=1", kTextType, 0, -1, kText, "-838:59:59"},
      {"TIME", "'838:59:59'", "TimeAsText=1", kTextType, 0, -1, kText, "838:59:59"},
      {"TIME(6)", "'-838:59:58.999999'", "TimeAsText=1", kTextType, 0, -1, kText,
       "-838:59:58.999999"},
      {"TIME(2)", "'12:00:00.25'", "TimeAsText=1", kTextType, 0, -1, kText, "12:00:00.25"},
      {"TIME", "'00:00:00'", "TimeAsText=1", kTextType, 0, -1, kText, "00:00:00"},
  });
}

// ---- parameters ----

// What a parameter of one case stored: the column's text as the server writes it.
std::string Stored(Session &session, const std::string &table) {
  if (session.Query("SELECT CAST(v AS CHAR) FROM " + table) != 0) return "query failed";
  if (session.Next() != 0) return "no row";
  const Answer a = session.Read(0, session.Describe(0).type == ltWIDESTRING ? Get::kWide
                                                                            : Get::kString);
  session.CloseReader();
  return Rendered(a);
}

struct ParamCase {
  const char *name;
  const char *sqlType;
  const char *settings;
  int type;
  SQLLTIMESTAMP stamp;  // ltTIMESTAMP
  int32_t number;       // ltDATE: day number, ltTIME: milliseconds
  std::string stored;   // the column's text, or "rc N" for a refused value
};

TEST(Values, ParametersSendTheirMillisecondsAndOnlyRealDatesAndTimes) {
  const ParamCase cases[] = {
      {"milliseconds", "DATETIME(3)", "", ltTIMESTAMP, {2024, 3, 5, 12, 34, 56, 789}, 0,
       "2024-03-05 12:34:56.789"},
      {"milliseconds into microseconds", "DATETIME(6)", "", ltTIMESTAMP,
       {9999, 12, 31, 23, 59, 59, 999}, 0, "9999-12-31 23:59:59.999000"},
      {"no fraction", "DATETIME(3)", "", ltTIMESTAMP, {1000, 1, 1, 0, 0, 0, 0}, 0,
       "1000-01-01 00:00:00.000"},
      {"the old way drops them", "DATETIME(3)", "TimestampFraction=0", ltTIMESTAMP,
       {2024, 3, 5, 12, 34, 56, 789}, 0, "2024-03-05 12:34:56.000"},
      {"a fraction of a whole second or more", "DATETIME(3)", "", ltTIMESTAMP,
       {2024, 3, 5, 12, 34, 56, 1000}, 0, "rc 6"},
      {"month 13, hour 25", "DATETIME", "", ltTIMESTAMP, {2024, 13, 1, 25, 61, 61, 0}, 0, "rc 6"},
      {"February 30", "DATETIME", "", ltTIMESTAMP, {2023, 2, 30, 0, 0, 0, 0}, 0, "rc 6"},
      {"year 10000", "DATETIME", "", ltTIMESTAMP, {10000, 1, 1, 0, 0, 0, 0}, 0, "rc 6"},
      {"a date of year 10000", "DATE", "", ltDATE, {}, flattest::DayNumber(10000, 1, 1), "rc 6"},
      {"the last date", "DATE", "", ltDATE, {}, flattest::DayNumber(9999, 12, 31), "9999-12-31"},
      {"the first date", "DATE", "", ltDATE, {}, flattest::DayNumber(1000, 1, 1), "1000-01-01"},
      {"a day long", "TIME(3)", "", ltTIME, {}, 86400000, "rc 6"},
      {"a negative time", "TIME(3)", "", ltTIME, {}, -1, "rc 6"},
      {"the last millisecond", "TIME(3)", "", ltTIME, {}, 86399999, "23:59:59.999"},
  };
  for (const Way &way : Ways()) {
    SCOPED_TRACE(way.Name());
    for (const ParamCase &c : cases) {
      SCOPED_TRACE(c.name);
      auto session = NewSession(way.host);
      std::string message;
      ASSERT_EQ(0, session->Open(way.profile, c.settings, &message)) << message;
      const std::string table = Unique("vp");
      session->Run("CREATE TEMPORARY TABLE " + table + " (v " + c.sqlType + ")");
      const void *value = c.type == ltTIMESTAMP ? static_cast<const void *>(&c.stamp)
                                                : static_cast<const void *>(&c.number);
      const int rc = session->Send("INSERT INTO " + table + " VALUES (?)", c.type, value,
                                   &message);
      if (rc != 0) {
        EXPECT_EQ(c.stored, "rc " + std::to_string(rc)) << message;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ("no row", Stored(*session, table)) << "a refused value was stored";
        continue;
      }
      EXPECT_EQ(c.stored, Stored(*session, table));
    }
  }
}

}  // namespace
}  // namespace valtest

namespace valtest {
namespace {

// A refusal's message belongs to that refusal: the failure of a later row (the session killed
// under a streamed result) is told in its own words, never in the getter's.
TEST(Values, ALaterFailureNeverShowsAnEarlierRefusalsMessage) {
  for (const objenv::Profile &profile : objenv::Profiles()) {
    if (!profile.streamed) continue;
    SCOPED_TRACE(profile.name);
    objenv::Connection conn, killer;
    ASSERT_EQ(0, conn.Open("", "", profile));
    ASSERT_EQ(0, killer.Open("", ""));
    objenv::Command ids(conn.p), kill(killer.p), big(conn.p);
    objenv::Cursor cur;
    ASSERT_EQ(0, ids.Run("SELECT CAST(CONNECTION_ID() AS SIGNED)", &cur)) << ids.Error();
    ASSERT_EQ(0, cur.p->next());
    int64_t id = 0;
    BOOL isNull = 0;
    ASSERT_EQ(0, cur.p->getInt64(1, &id, &isNull));
    cur.Reset();
    ASSERT_EQ(0, big.Run("SELECT seq, 'x' FROM seq_1_to_2000000", &cur)) << big.Error();
    ASSERT_EQ(0, cur.p->next());
    int32_t wrong = 0;
    ASSERT_EQ(ZEL_ERR_INVALIDXLATION, cur.p->getLong(2, &wrong, &isNull));
    const std::string refusal = big.Error();
    ASSERT_FALSE(refusal.empty());
    objenv::Cursor none;
    ASSERT_EQ(0, kill.Run("KILL " + std::to_string(id), &none)) << kill.Error();
    SQLResult rc = 0;
    for (int row = 0; row < 2000000 && rc == 0; ++row) rc = cur.p->next();
    ASSERT_NE(0, rc);
    if (rc != ZEL_ERR_EOF) {
      EXPECT_NE(refusal, big.Error()) << "the getter's message stood for the lost connection";
    }
  }
}

}  // namespace
}  // namespace valtest
