// The cursor's text conversions: packed decimals, timestamps, times, dates, integers and
// doubles, against the design's examples and against the C library they stand in for. Texts
// are given in buffers of their exact length, so reading past the length shows under ASan.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "lsdate.h"
#include "myvalue.h"
#include "time_cases.h"

namespace {

// The text without a terminator, in a heap block of exactly its length.
struct Exact {
  explicit Exact(const std::string &s) : bytes(s.begin(), s.end()) {}
  const char *p() const { return bytes.empty() ? reinterpret_cast<const char *>(this) : &bytes[0]; }
  size_t n() const { return bytes.size(); }
  std::vector<char> bytes;
};

std::vector<uint8_t> Bcd(const FMTBcd &b, size_t n) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&b);
  return std::vector<uint8_t>(p, p + n);
}

TEST(StringToBcd, DesignExamplesAndEdges) {
  struct Case {
    std::string text;
    SQLResult rc;
    std::vector<uint8_t> head;  // the first bytes of the record
    uint8_t fill;               // the rest of the record
  } cases[] = {
      {"123.45", 0, {5, 2, 0x12, 0x34, 0x50}, 0},
      {"-123.45", 0, {5, 0x82, 0x12, 0x34, 0x50}, 0},
      {"-0.5", 0, {2, 0x81, 0x05}, 0},
      {"100", 0, {3, 0, 0x10, 0x00}, 0},
      {"12.5", 0, {3, 1, 0x12, 0x50}, 0},
      {".5", 0, {2, 1, 0x05}, 0},
      {"0.5", 0, {2, 1, 0x05}, 0},
      {"12.50", 0, {4, 2, 0x12, 0x50}, 0},  // trailing zeros stay digits
      {"+7", 0, {1, 0, 0x70}, 0},
      {"  42 \t", 0, {2, 0, 0x42}, 0},
      {"1,234.5", 0, {5, 1, 0x12, 0x34, 0x50}, 0},  // strays are skipped
      {"-0", 0, {1, 0x80, 0x00}, 0},
      {"1E5", 7, {}, 0},
      {"1.5e3", 7, {}, 0},
      {"", 7, {}, 0},
      {"   ", 7, {}, 0},
      {"-", 7, {}, 0},
      {std::string(64, '9'), 0, {64, 0}, 0x99},
      {std::string(65, '9'), 7, {}, 0},
      {"0." + std::string(63, '1'), 0, {64, 63, 0x01}, 0x11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    Exact text(c.text);
    FMTBcd bcd;
    memset(&bcd, 0xEE, sizeof bcd);
    EXPECT_EQ(StringToBcdN(text.p(), text.n(), &bcd), c.rc);
    std::vector<uint8_t> expected = c.head;
    expected.resize(34, c.fill);
    EXPECT_EQ(Bcd(bcd, 34), expected);

    std::string copy = c.text;
    FMTBcd viaText;
    EXPECT_EQ(StringToBcd(&copy[0], &viaText, 15, 0), c.rc);
    EXPECT_EQ(Bcd(viaText, 34), expected);
  }
}

TEST(StringToBcd, CutsTrailingBlanksInTheTextAndReadsOnlyItsLength) {
  char text[] = "-1.25  ";
  FMTBcd bcd;
  EXPECT_EQ(StringToBcd(text, &bcd, 15, 0), 0);
  EXPECT_STREQ(text, "-1.25");
  Exact part("12.5");
  EXPECT_EQ(StringToBcdN(part.p(), 3, &bcd), 0);  // "12."
  EXPECT_EQ(Bcd(bcd, 4), (std::vector<uint8_t>{2, 0, 0x12, 0}));
}

struct Stamp {
  long long y, mo, d, h, mi, s;
};

// What sscanf makes of the text with the layout the hint names, in numbers wide enough for
// every text of the table.
Stamp Scanf(const std::string &text, short hint) {
  const char *format = "%lld-%lld-%lld %lld:%lld:%lld";
  if (hint == 14 && text.substr(0, 14).find('-') == std::string::npos)
    format = "%4lld%2lld%2lld%2lld%2lld%2lld";
  if (hint == 13) format = "%4lld%2lld%lld%2lld%2lld%2lld";
  if (hint == 12) format = "%4lld%lld%lld%2lld%2lld%2lld";
  if (hint == 9) format = "%4lld%lld%lld%lld%lld%lld";
  Stamp st = {0, 0, 0, 0, 0, 0};
  sscanf(text.c_str(), format, &st.y, &st.mo, &st.d, &st.h, &st.mi, &st.s);
  return st;
}

// Whether every part fits its field of the record: a signed 16-bit year, unsigned 16-bit rest.
bool Fits(const Stamp &st) {
  auto u16 = [](long long v) { return v >= 0 && v <= 65535; };
  return st.y >= -32768 && st.y <= 32767 && u16(st.mo) && u16(st.d) && u16(st.h) && u16(st.mi) &&
         u16(st.s);
}

TEST(StringToTimeStamp, EveryLayoutReadsAsSscanfDoes) {
  const std::string texts[] = {
      "2024-03-05 10:20:30", "20240305102030", "2024-03-05 10:20:30.123456",
      "0000-00-00 00:00:00", "2024-3-5 1:2:3",  "240305102030",
      "2024030510203",       "202435102030",    "2024 3 5 10 20 30",
      "2024-03-05",          "",                "x2024",
      "  2024-03-05  10:20", "1234567890123",   "-5-6-7 8:9:10",
      "2024-70000-01 00:00:00", "2024-01-01 65536:00:00", "2024-01-01 00:00:99999999999999999999",
      "32768-01-01 00:00:00", "-32768-01-01 00:00:00", "2024-01-01 00:00:65535",
  };
  for (short hint : {19, 14, 13, 12, 9, 26, 0}) {
    for (const std::string &t : texts) {
      SCOPED_TRACE("'" + t + "' hint " + std::to_string(hint));
      Exact text(t);
      SQLLTIMESTAMP ts;
      memset(&ts, 0xEE, sizeof ts);
      Stamp st = Scanf(t, hint);
      if (!Fits(st)) {
        // A part too large for its field gives 6 and no record, instead of wrapping.
        EXPECT_EQ(StringToTimeStampN(text.p(), text.n(), &ts, hint), 6);
        EXPECT_EQ(ts.year, int16_t(0xEEEE));
        EXPECT_EQ(ts.fraction, 0xEEEEEEEEu);
        continue;
      }
      EXPECT_EQ(StringToTimeStampN(text.p(), text.n(), &ts, hint), 0);
      EXPECT_EQ(ts.year, int16_t(st.y));
      EXPECT_EQ(ts.month, uint16_t(st.mo));
      EXPECT_EQ(ts.day, uint16_t(st.d));
      EXPECT_EQ(ts.hour, uint16_t(st.h));
      EXPECT_EQ(ts.minute, uint16_t(st.mi));
      EXPECT_EQ(ts.second, uint16_t(st.s));
      EXPECT_EQ(ts.fraction, 0u);
    }
  }
}

TEST(StringToTimeStamp, LimitsOfThe32BitSecondsCount) {
  struct Case {
    const char *text;
    short hint;
    Stamp expected;
  } cases[] = {
      {"-2147483648", 19, {1901, 12, 13, 20, 46, 8}},
      {"2147483647", 19, {2038, 1, 19, 3, 14, 7}},
      {"2147483647", 14, {2038, 1, 19, 3, 14, 7}},  // the stand-in text has "-"
      {"2024-03-05 10:20:30", 19, {2024, 3, 5, 10, 20, 30}},
      {"20240305102030", 14, {2024, 3, 5, 10, 20, 30}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char text[32];
    snprintf(text, sizeof text, "%s", c.text);
    SQLLTIMESTAMP ts;
    memset(&ts, 0xEE, sizeof ts);
    EXPECT_EQ(StringToTimeStamp(text, &ts, c.hint), 0);
    const Stamp &e = c.expected;
    EXPECT_EQ(ts.year, e.y);
    EXPECT_EQ(ts.month, e.mo);
    EXPECT_EQ(ts.day, e.d);
    EXPECT_EQ(ts.hour, e.h);
    EXPECT_EQ(ts.minute, e.mi);
    EXPECT_EQ(ts.second, e.s);
    EXPECT_EQ(ts.fraction, 0u);
  }
}

TEST(StringToTime, MillisecondsOfTheDayOrSix) {
  for (const TimeTextCase &c : kTimeTexts) {
    SCOPED_TRACE(c.text);
    Exact text(c.text);
    int32_t ms = -7;
    EXPECT_EQ(StringToTimeN(text.p(), text.n(), &ms), c.rc);
    EXPECT_EQ(ms, c.ms);
    char copy[32];
    snprintf(copy, sizeof copy, "%s", c.text);
    ms = -7;
    EXPECT_EQ(StringToTime(copy, &ms), c.rc);
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(DateText, FixedPositionsAndScannedFields) {
  struct Case {
    const char *text;
    int32_t fixed;    // getDate's reading
    int32_t scanned;  // StringToDate's reading
  } cases[] = {
      {"2024-03-05", 738950, 738950},
      {"0001-01-01", 1, 1},
      {"9999-12-31", 3652059, 3652059},
      {"0000-00-00", 0, 0},
      {"2024-3-5", 0, 738950},  // the positions no longer hold month and day
      {"2024-03", 0, 0},
      {"", 0, 0},
      {"2024-02-30", 0, 0},
      // A part too large for its 16-bit field: 6 and no day (-7), instead of wrapping.
      {"70000-01-01", 0, -7},
      {"2024-65537-01", 0, -7},
      {"2024-01-65537", 0, -7},
      {"-32769-01-01", LsDateEncode(9, 1, -327), -7},  // fixed: "-327", "9-", "1-"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Exact text(c.text);
    EXPECT_EQ(DateTextToDay(text.p(), text.n()), c.fixed);
    char copy[32];
    snprintf(copy, sizeof copy, "%s", c.text);
    int32_t day = -7;
    EXPECT_EQ(StringToDate(copy, &day), c.scanned == -7 ? 6 : 0);
    EXPECT_EQ(day, c.scanned);
  }
  EXPECT_EQ(DateTextToDay("2024-03-05", 10), LsDateEncode(3, 5, 2024));
}

TEST(TextToInteger, AtoiReadingThatKeepsUnsignedBits) {
  struct Case {
    const char *text;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"255", 255},
      {"-128", -128},
      {"  42x", 42},
      {"+7", 7},
      {"\t-3", -3},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"18446744073709551615", -1},  // BIGINT UNSIGNED: strtoll would clamp
      {"9223372036854775808", INT64_MIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Exact text(c.text);
    EXPECT_EQ(TextToInteger(text.p(), text.n()), c.value);
  }
  // In the caller's width an unsigned value keeps its bits.
  EXPECT_EQ(int8_t(TextToInteger("255", 3)), -1);
  EXPECT_EQ(int16_t(TextToInteger("65535", 5)), -1);
  EXPECT_EQ(int32_t(TextToInteger("4294967295", 10)), -1);
  EXPECT_EQ(TextToInteger("1234", 2), 12);
}

TEST(TextToDouble, ReadsAsStrtodInTheCLocale) {
  const char *texts[] = {"1.5",  " -2.5e-3", "0.1",       "3.14159",   "-1.7976931348623157e308",
                         "1e400", "-1e400",  "1e-400",    "4.9e-324",  "2.2250738585072014e-308",
                         "0x10", "-0x1p3",   "inf",       "-Infinity", "",
                         "abc",  "+5",       "1e",        ".",         "  .5e1x",
                         "-0",   "123456789012345678901234567890"};
  for (const char *t : texts) {
    SCOPED_TRACE(t);
    Exact text(t);
    const double expected = strtod(t, nullptr);
    const double value = TextToDouble(text.p(), text.n());
    EXPECT_EQ(memcmp(&value, &expected, sizeof value), 0) << value << " vs " << expected;
  }
  EXPECT_TRUE(isnan(TextToDouble("nan", 3)));
  EXPECT_EQ(TextToDouble("+-1", 3), 0.0);
  EXPECT_EQ(TextToDouble("1.25", 3), 1.2);
}

}  // namespace
