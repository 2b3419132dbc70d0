// Calendar arithmetic: day numbers (1 January of year 1 is day 1; 0 no date; negative numbers
// are years 0, -1, ... of 366 days each) and milliseconds of the day, to and from their parts.
// Depends on zel/zeltypes.h only. Pure functions.
#ifndef ZEL_UTIL_LSDATE_H
#define ZEL_UTIL_LSDATE_H

#include <stdint.h>

#include "zel/zeltypes.h"

typedef int32_t DBIDATE;  // day number
typedef int32_t TIME;     // milliseconds since midnight, 0..86399999

// Month lengths: row 0 common year, row 1 leap year; index 0 is 0, 1..12 January..December.
extern const int32_t iDayTable[2][13];

// Day number of the date, or 0 when the date does not exist.
DBIDATE LsDateEncode(uint16_t iMon, uint16_t iDay, int16_t iYear);
// Parts of a day number; 0 and numbers whose year does not fit 16 bits give all zeros.
void LsDateDecode(DBIDATE Date, uint16_t *iMon, uint16_t *iDay, int16_t *iYear);
// 1 when the date exists in the Gregorian calendar with a year from 1 on, else 0.
int LsValidDate(uint16_t iMon, uint16_t iDay, uint16_t iYear);
// 0 and *pTime set, or 6 (ZEL_ERR_INVALIDTIME) with *pTime untouched. iMilSec is ms of the minute.
// Inline: the binary path's TIME getter makes this call for every value.
inline SQLResult LsTimeEncode(uint16_t iHour, uint16_t iMin, uint16_t iMilSec, int32_t *pTime) {
  if (iHour > 23 || iMin > 59 || iMilSec > 59999) return ZEL_ERR_INVALIDTIME;
  if (pTime == nullptr) return ZEL_ERR_NOMEMORY;  // the missing-output-pointer code
  *pTime = (int32_t(iHour) * 60 + iMin) * 60000 + iMilSec;
  return ZEL_OK;
}
// Parts of a time; values outside 0..86399999 give all zeros.
void LsTimeDecode(TIME time, uint16_t *iHour, uint16_t *iMin, uint16_t *iMilSec);

#endif
