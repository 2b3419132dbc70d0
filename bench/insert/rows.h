// The rows both insert benchmarks send: five values a row (integer, text with a quote, date,
// double, text with a backslash and quotes), the same for every way, and the driver command that
// sends them. Header only; depends on the driver interface and the benchmarks' server helper.
#pragma once

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "../common/benchdriver.h"
#include "../common/benchserver.h"
#include "zel/sqldriver.h"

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

// A connection of the built driver (the library file named by ZEL_BENCH_LIBRARY) to the server,
// on the binary path when asked, and a command with the INSERT of the five values prepared;
// false when any step fails.
inline bool OpenInsert(const Server &s, const std::string &table, bool binary,
                       SQLConnection **ppConn, SQLCommand **ppCmd) {
  auto wide = [](const std::string &t) { return std::u16string(t.begin(), t.end()); };
  auto w = [](std::u16string &t) { return reinterpret_cast<unsigned short *>(&t[0]); };
  SQLDriver *drv = LoadDriver(ZEL_BENCH_LIBRARY);
  if (!drv) return fprintf(stderr, "the driver did not load: %s\n", dlerror()), false;
  if (drv->getSQLConnection(ppConn) != 0) return false;
  SQLConnection *conn = *ppConn;
  std::u16string host = wide(s.host), port = wide(std::to_string(s.port));
  conn->setOption(eConnHostName, reinterpret_cast<LONGP>(w(host)));
  conn->setOption(eConnServerPort, reinterpret_cast<LONGP>(w(port)));
  std::u16string db = wide(s.database), user = wide(s.user), pw = wide(s.password);
  if (conn->connect(w(db), w(user), w(pw)) != 0) return false;
  if (binary && conn->setOption(eConnPrepareSQL, 1) != 0) return false;
  if (conn->getSQLCommand(ppCmd) != 0) return false;
  std::u16string sql = wide("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)");
  return (*ppCmd)->prepare(w(sql), 5) == 0;
}

}  // namespace bench
