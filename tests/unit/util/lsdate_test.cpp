// Day numbers and times of the day, to and from their calendar parts.
#include "lsdate.h"

#include <gtest/gtest.h>

namespace {

// Converts dates and times of the day in both directions and checks the limits. Day 1 is 1 January
// of year 1 and day -1 is 31 December of year 0; no date has number 0, which leaves it free to
// report a date that cannot be encoded. Years up to 0 count 366 days each, later ones follow the
// Gregorian rule. A time is a count of milliseconds since midnight.
struct Date {
  uint16_t mon, day;
  int16_t year;
};

Date decode(DBIDATE d) {
  // Filled with values no test expects, so a part that LsDateDecode leaves unwritten shows up.
  Date r{0xAAAA, 0xAAAA, 0x5555};
  LsDateDecode(d, &r.mon, &r.day, &r.year);
  return r;
}

TEST(Calendar, KnownDates) {
  struct { uint16_t mon, day; int16_t year; DBIDATE number; } cases[] = {
      {1, 1, 1, 1},           {12, 31, 1, 365},       {1, 1, 2, 366},
      {12, 30, 1899, 693594}, {12, 31, 1899, 693595}, {1, 1, 1900, 693596},
      {3, 1, 1900, 693655},   {1, 1, 2000, 730120},   {2, 29, 2000, 730179},
      {12, 31, 100, 36524},   {12, 30, 400, 146096},  {12, 31, 400, 146097},
      {12, 31, 9999, 3652059}, {12, 31, 32767, 11967900},
      {12, 31, 0, -1},        {1, 1, 0, -366},        {2, 29, 0, -307},
      {12, 31, -1, -367},     {1, 1, -1, -732},       {1, 1, -32768, -32768 * 366 - 366},
  };
  // 1 March 1900 is 693655, which is 59 days after 1 January at 693596: 31 + 28, as 1900 is no
  // leap year.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.mon) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(LsDateEncode(c.mon, c.day, c.year), c.number);
    Date d = decode(c.number);
    EXPECT_EQ(d.mon, c.mon);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(d.year, c.year);
  }
}

TEST(Calendar, InvalidDatesEncodeToZero) {
  struct { uint16_t mon, day; int16_t year; } cases[] = {
      {2, 29, 1900}, {2, 30, 2000}, {0, 1, 2000},  {13, 1, 2000}, {1, 0, 2000},
      {4, 31, 2021}, {2, 29, 2023}, {0, 1, 0},     {13, 1, -5},   {1, 32, 0},
      {2, 30, 0},    {1, 0, -1},    {65535, 1, 1}, {1, 65535, 1},
  };
  // Years up to 0 are checked too: 30 February of year 0 is refused, although 29 February is valid
  // there.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.mon) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(LsDateEncode(c.mon, c.day, c.year), 0);
  }
  EXPECT_EQ(LsValidDate(2, 29, 2000), 1);
  EXPECT_EQ(LsValidDate(2, 29, 2100), 0);
  EXPECT_EQ(LsValidDate(1, 1, 0), 0);  // the Gregorian check starts at year 1
  // The year may be larger here than the signed 16 bits that LsDateEncode takes, so a valid date
  // is not always one that can be encoded.
  EXPECT_EQ(LsValidDate(12, 31, 65535), 1);
}

TEST(Calendar, OutOfRangeNumbersDecodeToZeros) {
  // Beyond 31 December 32767 and before 1 January -32768 the year no longer fits 16 bits.
  for (DBIDATE n : {0, 11967901, 12000000, INT32_MAX, -32768 * 366 - 367, INT32_MIN}) {
    SCOPED_TRACE(n);
    Date d = decode(n);
    EXPECT_EQ(d.mon, 0);
    EXPECT_EQ(d.day, 0);
    EXPECT_EQ(d.year, 0);
  }
}

TEST(Calendar, EveryValidDateRoundTripsInOrder) {
  // Years -32768..32767: consecutive dates have consecutive numbers (0 is skipped between
  // 31 December 0 and 1 January 1), and every number decodes back to its date.
  long failures = 0;
  DBIDATE expected = -32768 * 366 - 366;
  // y is wider than the 16-bit year because an int16_t could not pass 32767 and the loop would not
  // end.
  for (int32_t y = -32768; y <= 32767; ++y) {
    const int leap = y <= 0 || (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
    if (y == 1) expected = 1;
    for (uint16_t m = 1; m <= 12; ++m) {
      for (uint16_t dd = 1; dd <= iDayTable[leap][m]; ++dd, ++expected) {
        const int16_t year = static_cast<int16_t>(y);
        DBIDATE n = LsDateEncode(m, dd, year);
        Date back = decode(n);
        if (n != expected || back.mon != m || back.day != dd || back.year != year) {
          // All failures are counted but only the first five are printed, as the loops cover about
          // 24 million dates.
          if (failures++ < 5)
            ADD_FAILURE() << y << "-" << m << "-" << dd << " -> " << n << " (expected "
                          << expected << ") -> " << back.year << "-" << back.mon << "-"
                          << back.day;
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(expected, 11967901);
}

TEST(Clock, EncodeAndDecode) {
  struct { uint16_t h, m, ms; int32_t time; } cases[] = {
      {0, 0, 0, 0}, {12, 30, 15500, 45015500}, {23, 59, 59999, 86399999}, {1, 0, 1, 3600001}};
  // The third part holds seconds and milliseconds together, 0 to 59999. For 12:30 and 15500 the
  // sum is 43200000 + 1800000 + 15500 = 45015500.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    int32_t t = -1;
    EXPECT_EQ(LsTimeEncode(c.h, c.m, c.ms, &t), 0);
    EXPECT_EQ(t, c.time);
    uint16_t h = 99, m = 99, ms = 99;
    LsTimeDecode(c.time, &h, &m, &ms);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(Clock, InvalidTimesLeaveTheOutputAlone) {
  struct { uint16_t h, m, ms; } cases[] = {
      {24, 0, 0}, {0, 60, 0}, {0, 0, 60000}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.ms));
    int32_t t = 12345;
    EXPECT_EQ(LsTimeEncode(c.h, c.m, c.ms, &t), 6);
    EXPECT_EQ(t, 12345);
  }
  EXPECT_EQ(LsTimeEncode(1, 2, 3, nullptr), ZEL_ERR_NOMEMORY);
}

TEST(Clock, OutOfRangeTimesDecodeToMidnight) {
  // 86400000 is 24 hours, the first value past the day. The parts are the same as for a real time
  // of 0, so they do not show that the input was out of range.
  for (int32_t t : {86400000, 90000000, INT32_MAX, -1, -3600000, INT32_MIN}) {
    SCOPED_TRACE(t);
    uint16_t h = 99, m = 99, ms = 99;
    LsTimeDecode(t, &h, &m, &ms);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(ms, 0);
  }
}

}  // namespace
