// The raw reading's own text conversions: the same work the driver's cursor does for the value
// texts this benchmark's table holds (server layouts only), written against the public value
// records so that the benchmark reaches the driver through its public headers alone.
#ifndef ZEL_BENCH_FETCH_RAWCONV_H
#define ZEL_BENCH_FETCH_RAWCONV_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <charconv>

#include "zel/zeltypes.h"

namespace rawconv {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Values beyond the signed range wrap, as the driver's reading does.
inline int64_t TextToInteger(const char *p, size_t uLen) {
  const char *end = p + uLen;
  while (p < end && IsSpace(*p)) ++p;
  bool bNegative = false;
  if (p < end && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
  uint64_t u = 0;
  for (; p < end && IsDigit(*p); ++p) u = u * 10 + uint64_t(*p - '0');
  return static_cast<int64_t>(bNegative ? 0 - u : u);
}

inline double TextToDouble(const char *p, size_t uLen) {
  double d = 0;
  std::from_chars_result r = std::from_chars(p, p + uLen, d);
  return r.ec == std::errc() ? d : 0.0;
}

// Packed decimal of a plain decimal text ("-123.45"); 64 digits at most.
inline void TextToBcd(const char *p, size_t uLen, FMTBcd *pBcd) {
  const char *end = p + uLen;
  memset(pBcd, 0, sizeof *pBcd);
  bool bNegative = false;
  if (p < end && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
  size_t n = 0, uBefore = 0;
  bool bPoint = false;
  for (; p < end; ++p) {
    if (*p == '.') {
      if (n == 0) n = 1;  // ".5": the point stands for a leading zero
      uBefore = n;
      bPoint = true;
      continue;
    }
    if (!IsDigit(*p)) continue;
    if (n < 64) {
      const uint8_t uDigit = static_cast<uint8_t>(*p - '0');
      pBcd->iFraction[n / 2] |= (n % 2) ? uDigit : static_cast<uint8_t>(uDigit << 4);
    }
    ++n;
  }
  pBcd->iPrecision = static_cast<uint8_t>(n);
  pBcd->iSignSpecialPlaces = static_cast<uint8_t>((bNegative ? 128 : 0) + (bPoint ? n - uBefore : 0));
}

inline int32_t Number(const char *p, size_t n) {
  int32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// "yyyy-mm-dd hh:mm:ss", the fraction not read.
inline void TextToTimeStamp(const char *p, size_t uLen, SQLLTIMESTAMP *pTs) {
  memset(pTs, 0, sizeof *pTs);
  if (uLen < 19) return;
  pTs->year = static_cast<int16_t>(Number(p, 4));
  pTs->month = static_cast<uint16_t>(Number(p + 5, 2));
  pTs->day = static_cast<uint16_t>(Number(p + 8, 2));
  pTs->hour = static_cast<uint16_t>(Number(p + 11, 2));
  pTs->minute = static_cast<uint16_t>(Number(p + 14, 2));
  pTs->second = static_cast<uint16_t>(Number(p + 17, 2));
}

// The day number of a date of years 1..9999: 1 January of year 1 is day 1.
inline int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
  // Days from civil, counted from 1 March of year 0.
  y -= m <= 2;
  const int32_t era = y / 400;
  const int32_t yoe = y - era * 400;
  const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 305;
}

inline int32_t DateTextToDay(const char *p, size_t uLen) {
  if (uLen < 10) return 0;
  return DayNumber(Number(p, 4), Number(p + 5, 2), Number(p + 8, 2));
}

// "hh:mm:ss[.fff]" to milliseconds of the day.
inline int32_t TextToTime(const char *p, size_t uLen) {
  if (uLen < 8) return 0;
  int32_t iMillis = 0;
  if (uLen > 9 && p[8] == '.') {
    size_t k = 0;
    for (; k < 3 && 9 + k < uLen && IsDigit(p[9 + k]); ++k) iMillis = iMillis * 10 + (p[9 + k] - '0');
    for (; k < 3; ++k) iMillis *= 10;
  }
  return (Number(p, 2) * 60 + Number(p + 3, 2)) * 60000 + Number(p + 6, 2) * 1000 + iMillis;
}

inline int32_t TimeMillis(unsigned h, unsigned m, unsigned s) {
  return int32_t((h * 60 + m) * 60000 + s * 1000);
}

// UTF-8 text to at most uMaxUnits UTF-16 units and a terminator; the units written. Characters
// beyond the basic plane become surrogate pairs; a malformed byte becomes U+FFFD.
inline size_t Utf8ToUtf16(const char *p, size_t uLen, unsigned short *pOut, size_t uMaxUnits) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(p), *end = s + uLen;
  size_t n = 0;
  while (s < end && n < uMaxUnits) {
    unsigned c = *s++;
    if (c >= 0x80) {
      int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
      c = more == 3 ? c & 7 : more == 2 ? c & 15 : c & 31;
      for (; more > 0 && s < end && (*s & 0xC0) == 0x80; --more) c = (c << 6) | (*s++ & 0x3F);
      if (more != 0) c = 0xFFFD;
    }
    if (c >= 0x10000) {
      if (n + 2 > uMaxUnits) break;
      c -= 0x10000;
      pOut[n++] = static_cast<unsigned short>(0xD800 + (c >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    pOut[n++] = static_cast<unsigned short>(c);
  }
  pOut[n] = 0;
  return n;
}

}  // namespace rawconv

#endif
