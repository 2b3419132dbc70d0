// Time texts and what each reads as (milliseconds of the day, or 6 with the caller's value left
// as it was), for the text conversion, the cursor's getTime and output parameters alike.
// Depends on zel/sqldriver.h only.
#pragma once

#include <stdint.h>

#include "zel/sqldriver.h"

struct TimeTextCase {
  const char *text;
  SQLResult rc;
  int32_t ms;  // -7: left unchanged
};

inline const TimeTextCase kTimeTexts[] = {
    {"10:20:30", 0, 37230000}, {"00:00:00", 0, 0},  {"23:59:59", 0, 86399000},
    {"10:20", 0, 37200000}, {"7", 0, 25200000},
    {"", 0, 0},                {"25:00:00", 6, -7}, {"24:00:00", 6, -7},
    {"-10:00:00", 6, -7},      {"838:59:59", 6, -7}, {"10:60:00", 6, -7},
    {"10:00:60", 6, -7},
    // Parts beyond 16 bits or a minute do not wrap into the day (seconds times 1000 overflowed).
    {"65537:00:00", 6, -7},    {"00:65537:00", 6, -7}, {"00:00:66", 6, -7},
    {"00:00:2147483647", 6, -7}, {"0:0:4147483", 6, -7},
    // The fraction's first three digits are the milliseconds; further digits are cut off.
    {"10:20:30.999", 0, 37230999}, {"10:20:30.123", 0, 37230123},
    {"10:20:30.123456", 0, 37230123}, {"10:20:30.9999", 0, 37230999},
    {"10:20:30.1", 0, 37230100}, {"10:20:30.05", 0, 37230050}, {"10:20:30.", 0, 37230000},
    {"23:59:59.999", 0, 86399999}, {"1:2:3.5", 0, 3723500}, {" 1:2:3.25", 0, 3723250},
    {"+10:00:00", 0, 36000000},
    // Negative times, even of zero hours, and 24 hours or more.
    {"-00:00:01", 6, -7}, {" -00:00:01", 6, -7}, {"-0:0:0", 6, -7}, {"- 1:00:00", 6, -7},
    {"-838:59:59", 6, -7}, {"838:59:59.999999", 6, -7}, {"100:00:00", 6, -7},
    {"00:-1:00", 6, -7}, {"00:00:-1", 6, -7},
    // Parts too large for their fields never wrap into a valid time.
    {"12:34:66", 6, -7}, {"1:2:66", 6, -7}, {"3786476:00:00", 6, -7},
    {"65546:00:00", 6, -7}, {"10:65537:00", 6, -7}, {"10:20:65566", 6, -7},
    {"99999999999999999999:00:00", 6, -7}, {"4294967306:00:00", 6, -7},
    {"00:00:3786476", 6, -7}, {"0:0:99999999999999999999", 6, -7},
};
