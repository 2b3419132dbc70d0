// Day numbers and milliseconds of the day to and from calendar parts. Divisions truncate.
#include "lsdate.h"

const int32_t iDayTable[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

namespace {

// The day number of 31 December 32767, the last date whose year fits 16 bits.
constexpr int32_t kLastDay = 11967900;
// The day number of 1 January -32768 in the 366-day calendar of years up to 0.
constexpr int32_t kFirstDay = -32768 * 366 - 366;

constexpr int32_t kMillisPerDay = 86400000;

int LocalIsLeap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days of the year before each month, rows as in iDayTable: encoding a date is a lookup.
constexpr int16_t kDaysBefore[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

void LocalMonthDay(int32_t dayOfYear, int32_t year, uint16_t *iMon, uint16_t *iDay) {
  const int32_t *row = iDayTable[LocalIsLeap(year)];
  int m = 1;
  while (m < 12 && dayOfYear > row[m]) dayOfYear -= row[m++];
  *iMon = static_cast<uint16_t>(m);
  *iDay = static_cast<uint16_t>(dayOfYear);
}

int LsValidBCDate(uint16_t iMon, uint16_t iDay) {
  return iMon >= 1 && iMon <= 12 && iDay >= 1 && iDay <= iDayTable[1][iMon];
}

// Days from the date to the end of its 366-day year, counting the date itself.
int32_t LocalDayOfBCYear(uint16_t iMon, uint16_t iDay) {
  int32_t r = iDayTable[1][iMon] - iDay + 1;
  for (int m = iMon + 1; m <= 12; ++m) r += iDayTable[1][m];
  return r;
}

DBIDATE EncodeBCDate(uint16_t iMon, uint16_t iDay, int16_t iYear) {
  if (!LsValidBCDate(iMon, iDay)) return 0;
  return int32_t(iYear) * 366 - LocalDayOfBCYear(iMon, iDay);
}

// offset: days back from 31 December, 0..365.
void LocalBCMonthDay(int32_t offset, uint16_t *iMon, uint16_t *iDay) {
  int m = 12;
  while (m > 1 && iDayTable[1][m] <= offset) offset -= iDayTable[1][m--];
  *iMon = static_cast<uint16_t>(m);
  *iDay = static_cast<uint16_t>(iDayTable[1][m] - offset);
}

void DecodeBCDate(DBIDATE Date, uint16_t *iMon, uint16_t *iDay, int16_t *iYear) {
  *iYear = static_cast<int16_t>((Date + 1) / 366);
  LocalBCMonthDay((-(Date + 1)) % 366, iMon, iDay);
}

}  // namespace

int LsValidDate(uint16_t iMon, uint16_t iDay, uint16_t iYear) {
  if (iYear < 1 || iMon < 1 || iMon > 12 || iDay < 1) return 0;
  return iDay <= iDayTable[LocalIsLeap(iYear)][iMon];
}

DBIDATE LsDateEncode(uint16_t iMon, uint16_t iDay, int16_t iYear) {
  if (iYear <= 0) return EncodeBCDate(iMon, iDay, iYear);
  // LsValidDate's test, with the leap year found once for the check and the sum.
  if (iMon < 1 || iMon > 12 || iDay < 1) return 0;
  const int leap = LocalIsLeap(iYear);
  if (iDay > iDayTable[leap][iMon]) return 0;
  const int32_t y = iYear - 1;
  return kDaysBefore[leap][iMon] + iDay + y * 365 + y / 4 - y / 100 + y / 400;
}

void LsDateDecode(DBIDATE Date, uint16_t *iMon, uint16_t *iDay, int16_t *iYear) {
  // Numbers whose year would not fit 16 bits decode like the absent date.
  if (Date == 0 || Date > kLastDay || Date < kFirstDay) {
    *iMon = 0;
    *iDay = 0;
    *iYear = 0;
    return;
  }
  if (Date < 0) {
    DecodeBCDate(Date, iMon, iDay, iYear);
    return;
  }
  int32_t m400 = Date % 146097;
  int32_t m100 = m400 % 36524;
  int32_t m4 = m100 % 1461;
  int32_t m1 = m4 % 365;
  int32_t year = (Date / 146097) * 400 + (m400 / 36524) * 100 + (m100 / 1461) * 4 + 1 + m4 / 365;
  int32_t dayOfYear;
  if (m1 == 0) {
    --year;
    dayOfYear = (m4 == 0 && (m100 != 0 || m400 == 0)) ? 366 : 365;
  } else {
    dayOfYear = m1;
  }
  *iYear = static_cast<int16_t>(year);
  LocalMonthDay(dayOfYear, year, iMon, iDay);
}

void LsTimeDecode(TIME time, uint16_t *iHour, uint16_t *iMin, uint16_t *iMilSec) {
  if (time < 0 || time >= kMillisPerDay) {
    *iHour = 0;
    *iMin = 0;
    *iMilSec = 0;
    return;
  }
  int32_t h = time / 3600000;
  int32_t m = (time - h * 3600000) / 60000;
  *iHour = static_cast<uint16_t>(h);
  *iMin = static_cast<uint16_t>(m);
  *iMilSec = static_cast<uint16_t>(time - h * 3600000 - m * 60000);
}
