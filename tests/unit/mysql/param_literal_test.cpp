// Literal texts of parameter values: numbers that keep their value, dates and times without
// padding, and packed decimals as text.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>

#include "lsdate.h"
#include "mycomm.h"
#include "mylib.h"
#include "myparam.h"
#include "myvalue.h"

namespace {

// Returns the text and also checks that the reported length matches it, so each case tests the
// count as well.
std::string Double(double d) {
  char sz[kValueTextMax];
  const size_t n = FormatDouble(d, sz);
  EXPECT_EQ(n, strlen(sz));
  return sz;
}

std::string Single(float f) {
  char sz[kValueTextMax];
  const size_t n = FormatSingle(f, sz);
  EXPECT_EQ(n, strlen(sz));
  return sz;
}

// A positive value gets six decimals if that text reads back as the same double. Otherwise up to
// 17 significant digits are written, enough to identify a double. Zero and negative values take
// the exponent form even where six decimals would be exact, as -2.5 shows.
TEST(ParamLiteral, DoublesKeepTheirFormWhereItKeepsTheValue) {
  struct Case {
    double d;
    const char *expected;
  } const cases[] = {
      {0.25, "0.250000"},
      {3.0, "3.000000"},
      {1234567.891, "1234567.891000"},
      {-2.5, "-2.50000000000000000e+00"},
      {-1.5, "-1.50000000000000000e+00"},
      {0.0, "0.00000000000000000e+00"},
      {1e-7, "9.99999999999999955e-08"},
      // Six decimals would lose these.
      {0.1234567891, "0.12345678910000001"},
      {0.1, "0.100000"},
      {123456.7890123, "123456.7890123"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Double(c.d), c.expected);
  }
}

TEST(ParamLiteral, EveryDoubleReadsBack) {
  // The values sit at the edges: the largest and the smallest double, and one just above 1e-6,
  // whose six-decimal text "0.000001" would read back as 1e-6 itself. 9007199254740993 is 2^53 +
  // 1, which no double holds, so the compiler has already rounded it to 2^53.
  const double values[] = {1e300,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           1e-6,
                           1e-6 * (1 + 1e-15),
                           2.0 / 3.0,
                           1e22,
                           9007199254740993.0};
  for (double d : values) {
    const std::string text = Double(d);
    SCOPED_TRACE(text);
    // The comparison is exact on purpose; a tolerance would hide a lost last digit.
    EXPECT_EQ(strtod(text.c_str(), nullptr), d);
  }
}

// 0.1f widened to double is about 0.10000000149, so "0.100000" would fail a check made in double
// precision. It passes because the text only has to give back the same float.
TEST(ParamLiteral, SinglesCompareAtSinglePrecision) {
  EXPECT_EQ(Single(0.1f), "0.100000");
  EXPECT_EQ(Single(2.5f), "2.500000");
  EXPECT_EQ(Single(-2.5f), "-2.50000000000000000e+00");
  const float values[] = {0.00012345678f, 1.17549435e-38f, 3.4028235e38f, 16777217.0f, 0.3f};
  for (float f : values) {
    const std::string text = Single(f);
    SCOPED_TRACE(text);
    // Reads as double and then narrows, since the promise holds for the float and not for its
    // widened value.
    EXPECT_EQ(static_cast<float>(strtod(text.c_str(), nullptr)), f);
  }
  // Six decimals would cut 0.00012345678 down to three significant digits.
  EXPECT_NE(Single(0.00012345678f), "0.000123");
}

TEST(ParamLiteral, NoTextForNanOrInfinity) {
  // The buffer starts non-empty, so the last check shows that a refusal also clears the text
  // besides returning 0.
  char sz[kValueTextMax] = "x";
  EXPECT_EQ(FormatDouble(NAN, sz), 0u);
  EXPECT_EQ(FormatDouble(-INFINITY, sz), 0u);
  EXPECT_EQ(FormatSingle(INFINITY, sz), 0u);
  EXPECT_STREQ(sz, "");
}

TEST(ParamLiteral, IntegersDatesAndTimes) {
  char sz[kValueTextMax];
  // The smallest 64-bit value has no positive counterpart, so a formatter that negated it first
  // would overflow.
  FormatInt(std::numeric_limits<int64_t>::min(), sz);
  EXPECT_STREQ(sz, "-9223372036854775808");
  FormatInt(42, sz);
  EXPECT_STREQ(sz, "42");

  // The arguments are month, day, year, while the text runs year, month, day.
  FormatDate(LsDateEncode(3, 5, 2024), sz);
  EXPECT_STREQ(sz, "2024-3-5");
  FormatDate(0, sz);
  EXPECT_STREQ(sz, "0-0-0");

  // Times are milliseconds since midnight: (9 * 60 + 5) * 60 + 7 is 32707 seconds, and with 999 ms
  // the value is 32707999.
  FormatTime(((9 * 60 + 5) * 60 + 7) * 1000 + 999, sz);
  EXPECT_STREQ(sz, "9:5:7.999");
  FormatTime(86399999, sz);
  EXPECT_STREQ(sz, "23:59:59.999");
  FormatTime(((9 * 60 + 5) * 60 + 7) * 1000, sz);
  EXPECT_STREQ(sz, "9:5:7");
  // Hours, minutes and seconds go unpadded, but the fraction needs its three digits: 5 ms written
  // as ".5" would mean half a second.
  FormatTime(((9 * 60 + 5) * 60 + 7) * 1000 + 5, sz);
  EXPECT_STREQ(sz, "9:5:7.005");
  FormatTime(0, sz);
  EXPECT_STREQ(sz, "0:0:0");

  // The fraction is milliseconds; whole seconds keep the text they always had.
  SQLLTIMESTAMP ts{2024, 3, 5, 10, 20, 30, 0};
  FormatTimeStamp(ts, sz);
  EXPECT_STREQ(sz, "2024-3-5 10:20:30");
  SQLLTIMESTAMP ms{2024, 3, 5, 10, 20, 30, 45};
  FormatTimeStamp(ms, sz);
  EXPECT_STREQ(sz, "2024-3-5 10:20:30.045");
  SQLLTIMESTAMP bc{-5, 12, 31, 0, 0, 0, 0};
  FormatTimeStamp(bc, sz);
  EXPECT_STREQ(sz, "-5-12-31 0:0:0");
}

// Builds a packed decimal with two digits to a byte, high nibble first. The second argument holds
// the scale in its low six bits and the sign in 0x80. Bytes not listed stay zero.
FMTBcd Bcd(uint8_t uPrecision, uint8_t uSignScale, std::initializer_list<uint8_t> bytes) {
  FMTBcd bcd{};
  bcd.iPrecision = uPrecision;
  bcd.iSignSpecialPlaces = uSignScale;
  size_t i = 0;
  for (uint8_t b : bytes) bcd.iFraction[i++] = b;
  return bcd;
}

TEST(ParamLiteral, PackedDecimalsAsText) {
  FMTBcd nines = Bcd(64, 0, {});
  memset(nines.iFraction, 0x99, sizeof nines.iFraction);
  FMTBcd allScale = nines;
  allScale.iSignSpecialPlaces = 63;  // the largest scale the six bits hold
  struct Case {
    const char *name;
    FMTBcd bcd;
    const char *expected;
  } const cases[] = {
      {"123.45", Bcd(5, 2, {0x12, 0x34, 0x50}), "123.45"},
      {"12.50", Bcd(4, 2, {0x12, 0x50}), "12.5"},
      {"100", Bcd(3, 0, {0x10, 0x00}), "100.0"},
      {"0.00", Bcd(3, 2, {0x00, 0x00}), "0.0"},
      {"-0.5", Bcd(2, 0x81, {0x05}), "-0.5"},
      {"no digits", Bcd(0, 0, {}), "0.0"},
      {"leading zeros", Bcd(6, 1, {0x00, 0x70, 0x05}), "700.5"},
      {"special mark ignored", Bcd(2, 0x41, {0x15}), "1.5"},
      {"64 integer digits", nines,
       "9999999999999999999999999999999999999999999999999999999999999999.0"},
      {"63 decimals", allScale,
       "9.999999999999999999999999999999999999999999999999999999999999999"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char sz[kBcdTextMax];
    FMTBcd bcd = c.bcd;
    // Trailing zeros of the fraction go, but one decimal stays: 12.50 becomes "12.5" and 100
    // becomes "100.0". In the "leading zeros" case the six digits 007005 at scale 1 are 00700.5,
    // written "700.5". In "123.45" the precision of 5 ends the value before the sixth nibble.
    EXPECT_EQ(BcdToString(&bcd, sz, 15, 0), ZEL_OK);
    EXPECT_STREQ(sz, c.expected);
  }
}

// The four cases break one rule each: a scale of 3 over a precision of 2, 65 digits where 64 is
// the most, and a nibble above 9 as the last and as the first digit.
TEST(ParamLiteral, MalformedPackedDecimalsAreRefused) {
  FMTBcd tooLong = Bcd(65, 0, {});
  const FMTBcd cases[] = {Bcd(2, 3, {0x12}), tooLong, Bcd(2, 0, {0x1A}), Bcd(1, 0, {0xA0})};
  for (const FMTBcd &c : cases) {
    FMTBcd bcd = c;
    // The preset "x" shows that a refused value leaves an empty text and not the old one.
    char sz[kBcdTextMax] = "x";
    EXPECT_FALSE(IsValidBcd(bcd));
    EXPECT_EQ(BcdToString(&bcd, sz, 0, 0), ZEL_ERR_INVALIDXLATION);
    EXPECT_STREQ(sz, "");
  }
  // Nibbles beyond the precision are not digits of the value.
  EXPECT_TRUE(IsValidBcd(Bcd(1, 0, {0x1F})));
}

}  // namespace
