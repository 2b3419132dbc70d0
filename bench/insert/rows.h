// The rows both insert benchmarks send: five values a row (integer, text with a quote, date,
// double, text with a backslash and quotes), the same for every way. Header only.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace bench {

// 2024-03-05 as a day number; the date parameter runs on from there.
constexpr int32_t kFirstDay = 738950;

struct Row {
  int32_t id;
  char name[32];
  int32_t day;
  double price;
  char note[32];
};

inline void MakeRow(int i, Row *r) {
  r->id = i;
  snprintf(r->name, sizeof r->name, "O'Brien %d", i);
  r->day = kFirstDay + i % 1000;
  r->price = i * 0.25 + 0.5;
  snprintf(r->note, sizeof r->note, "back\\slash \"%d\"", i);
}

// Day number (1 January of year 1 is day 1) to its Gregorian date, as the driver decodes it.
inline void DayToDate(int32_t n, int *y, int *m, int *d) {
  // Civil-from-days with the epoch moved from 1970-03-01 to day 1.
  int64_t z = int64_t(n) - 1 - 719162 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = int64_t(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(year + (*m <= 2));
}

}  // namespace bench
