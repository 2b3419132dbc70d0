// The value layer of the MySQL driver: the server's value texts read into the caller's types
// (inline, for the cursor's getters, and as plain functions for everybody else), the literal
// texts of values, and the parameter formatters that store a caller's value as it is sent.
// One table indexed by logical type says what the parameters, the binary path and the column
// descriptions need of each type. Depends on zel/zeltypes.h, util (lsdate.h, platform.h),
// myparam.h (the parameter record) and the client library's mysql.h (type numbers only); no
// client call.
#ifndef ZEL_MYSQL_MYVALUE_H
#define ZEL_MYSQL_MYVALUE_H

#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mysql.h>

#include <charconv>

#include "lsdate.h"
#include "myparam.h"
#include "platform.h"
#include "zel/zeltypes.h"

// Failures, SQL NULL and bad arguments are the rare paths of a getter: laid out off the straight
// line that reading a value takes.
inline bool Unlikely(bool b) { return __builtin_expect(b, 0); }

inline uint64_t TypeBit(unsigned uType) { return uType < 64 ? uint64_t(1) << uType : 0; }

// ---- Value texts of the server ------------------------------------------------------------

// The C library's isspace and isdigit in the "C" locale.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Larger than any part of a date or time can be: a longer number stops growing here, so that
// the range checks see it as too large instead of as what it wrapped to.
constexpr int64_t kPartLimit = int64_t(1) << 40;

// sscanf with only "%d", "%<width>d", blanks (any run of white space) and literal characters,
// over [p, end): what the timestamp, time and date layouts need. Stops at the first mismatch,
// like sscanf; fields not reached keep their values. Returns the count of numbers read and, in
// *ppStop, where the reading stopped.
int ScanNumbers(const char *p, const char *end, const char *pszFormat, int64_t *piOut,
                const char **ppStop = nullptr);

// Whether every part lies within [iLow, iHigh].
bool PartsWithin(const int64_t *piParts, size_t n, int64_t iLow, int64_t iHigh);

// The milliseconds of a fraction's digits at [p, end): the first three, the rest cut off as
// the server cuts them.
inline int32_t FractionMillis(const char *p, const char *end) {
  int32_t iMillis = 0;
  int k = 0;
  for (; k < 3 && p < end && IsDigit(*p); ++k, ++p) iMillis = iMillis * 10 + (*p - '0');
  for (; k < 3; ++k) iMillis *= 10;
  return iMillis;
}

// Two digits at p as a number.
inline int32_t Two(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Whether the n characters at p are digits.
inline bool Digits(const char *p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!IsDigit(p[i])) return false;
  return true;
}

// The layout the server writes, "yyyy-mm-dd hh:mm:ss" with perhaps a fraction after it, read
// directly: what "%d-%d-%d %d:%d:%d" makes of it, without interpreting the format.
inline bool CanonicalTimeStamp(const char *p, size_t uLen, int32_t *piParts) {
  if (uLen < 19 || (uLen > 19 && IsDigit(p[19]))) return false;
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
  if (!Digits(p, 4) || !Digits(p + 5, 2) || !Digits(p + 8, 2) || !Digits(p + 11, 2) ||
      !Digits(p + 14, 2) || !Digits(p + 17, 2))
    return false;
  piParts[0] = Two(p) * 100 + Two(p + 2);
  piParts[1] = Two(p + 5);
  piParts[2] = Two(p + 8);
  piParts[3] = Two(p + 11);
  piParts[4] = Two(p + 14);
  piParts[5] = Two(p + 17);
  return true;
}

// "hh:mm:ss" with perhaps a fraction: hours, minutes, seconds and milliseconds.
inline bool CanonicalTime(const char *p, size_t uLen, int32_t *piParts) {
  if (uLen < 8 || (uLen > 8 && IsDigit(p[8]))) return false;
  if (p[2] != ':' || p[5] != ':' || !Digits(p, 2) || !Digits(p + 3, 2) || !Digits(p + 6, 2))
    return false;
  piParts[0] = Two(p);
  piParts[1] = Two(p + 3);
  piParts[2] = Two(p + 6);
  piParts[3] = (uLen > 9 && p[8] == '.') ? FractionMillis(p + 9, p + uLen) : 0;
  return true;
}

// A value longer than its field says: the whole characters of its longest prefix that fit in
// uMaxUnits units. A byte never makes more than one unit and a unit comes from at most three
// bytes, so the cut lies between uMaxUnits and 3 * uMaxUnits bytes.
int32_t FittingPrefix(const char *p, size_t n, unsigned short *pData, size_t uMaxUnits);

// Narrow text of at most uMax bytes and a terminator: a zero byte in the value ends it, and the
// rest of the cut length is zero-filled.
inline __attribute__((always_inline)) void CopyNarrowText(const char *pText, size_t uLen,
                                                          size_t uMax, char *pData) {
  const size_t n = uLen < uMax ? uLen : uMax;
  const void *pZero = memchr(pText, 0, n);
  const size_t uCopy = pZero ? size_t(static_cast<const char *>(pZero) - pText) : n;
  memcpy(pData, pText, uCopy);
  if (uCopy < n) memset(pData + uCopy, 0, n - uCopy);
  pData[n] = 0;
}

// UTF-8 text up to its first zero byte as at most uMaxUnits units and a terminator.
inline __attribute__((always_inline)) SQLResult CopyWideText(const char *pText, size_t uLen,
                                                             size_t uMaxUnits,
                                                             unsigned short *pData) {
  const void *pZero = memchr(pText, 0, uLen);
  size_t n = pZero ? size_t(static_cast<const char *>(pZero) - pText) : uLen;
  int32_t iUnits = 0;
  if (n > 0 && uMaxUnits > 0) {
    if (uMaxUnits > size_t(INT32_MAX)) return ZEL_ERR_INVALIDXLATION;
    iUnits = n <= size_t(INT32_MAX)
                 ? MultiByteToWideChar(CP_UTF8, 0, pText, int32_t(n), pData, int32_t(uMaxUnits))
                 : 0;
    if (iUnits == 0) iUnits = FittingPrefix(pText, n, pData, uMaxUnits);
  }
  pData[iUnits] = 0;
  return ZEL_OK;
}

// The conversions themselves, inlined into the cursor's getters; the functions declared below
// are the same conversions for everybody else.

inline __attribute__((always_inline)) int64_t ParseInteger(const char *pSource, size_t uLen) {
  const char *p = pSource, *end = pSource + uLen;
  while (p < end && IsSpace(*p)) ++p;
  bool bNegative = false;
  if (p < end && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
  uint64_t uValue = 0;
  for (; p < end && IsDigit(*p); ++p) uValue = uValue * 10 + uint64_t(*p - '0');
  return static_cast<int64_t>(bNegative ? 0 - uValue : uValue);
}

// atoi of the characters [uFrom, uTo) of a text of uLen bytes; positions past the end are empty.
inline int32_t FieldToInt(const char *p, size_t uLen, size_t uFrom, size_t uTo) {
  if (uFrom >= uLen) return 0;
  if (uTo > uLen) uTo = uLen;
  return static_cast<int32_t>(ParseInteger(p + uFrom, uTo - uFrom));
}

inline __attribute__((always_inline)) double ParseDouble(const char *pSource, size_t uLen) {
  const char *p = pSource, *end = pSource + uLen;
  while (p < end && IsSpace(*p)) ++p;
  const char *number = p;
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0.0;  // one sign only
  }
  const char *digits = (p < end && *p == '-') ? p + 1 : p;
  const bool bHex = end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  double dValue = 0;
  if (!bHex) {
    // Correctly rounded like strtod, without its locale and without a terminator.
    std::from_chars_result r = std::from_chars(p, end, dValue);
    if (r.ec != std::errc::result_out_of_range) return r.ec == std::errc() ? dValue : 0.0;
  }
  // Hexadecimal and out-of-range texts keep strtod's answers (HUGE_VAL, denormals, ...).
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char szBuffer[512];
  size_t uCopy = size_t(end - number) < sizeof szBuffer - 1 ? size_t(end - number)
                                                            : sizeof szBuffer - 1;
  memcpy(szBuffer, number, uCopy);
  szBuffer[uCopy] = 0;
  return cLocale ? strtod_l(szBuffer, nullptr, cLocale) : strtod(szBuffer, nullptr);
}

// The server's own text of a decimal, [-]digits[.digits] of at most 64 digits, as ParseBcd
// reads it, in one pass; false for any other text, which ParseBcd then reads whole.
inline __attribute__((always_inline)) bool ParseServerBcd(const char *p, const char *end,
                                                          FMTBcd *pBcd) {
  const bool bNegative = p < end && *p == '-';
  p += bNegative;
  memset(pBcd->iFraction, 0, sizeof pBcd->iFraction);
  size_t i = 0;      // digits
  size_t d = 0;      // digits before the point
  bool bPoint = false;
  for (; p < end; ++p) {
    const unsigned uDigit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
    if (uDigit < 10) {
      if (i == 64) return false;
      pBcd->iFraction[i / 2] |= static_cast<uint8_t>((i % 2) ? uDigit : uDigit << 4);
      ++i;
    } else if (*p == '.' && !bPoint && i > 0) {
      bPoint = true;
      d = i;
    } else {
      return false;
    }
  }
  if (i == 0) return false;
  pBcd->iPrecision = static_cast<uint8_t>(i);
  pBcd->iSignSpecialPlaces = static_cast<uint8_t>((bNegative ? 128 : 0) + (bPoint ? i - d : 0));
  return true;
}

inline __attribute__((always_inline)) SQLResult ParseBcd(const char *pSource, size_t uLen,
                                                        FMTBcd *pBcd) {
  if (ParseServerBcd(pSource, pSource + uLen, pBcd)) return ZEL_OK;
  const char *p = pSource, *end = pSource + uLen;
  while (p < end && IsSpace(*p)) ++p;
  while (end > p && IsSpace(end[-1])) --end;
  bool bNegative = false;
  if (p < end && (*p == '-' || *p == '+')) bNegative = *p++ == '-';

  memset(pBcd->iFraction, 0, sizeof pBcd->iFraction);
  size_t n = size_t(end - p);  // digit positions: the text less its points and strays
  size_t d = 0;                // digit positions before the decimal point
  bool bPoint = false;
  size_t i = 0;
  while (i < n) {
    const char c = *p++;
    if (c == '.' && i == 0) {
      // ".5": the point stands for a leading zero
      d = 1;
      bPoint = true;
      ++i;
    } else if (c == '.') {
      d = i;
      bPoint = true;
      --n;
    } else if (c == 'e' || c == 'E') {
      n = 0;
      break;
    } else if (!IsDigit(c)) {
      --n;
    } else {
      if (i < 64) {
        const uint8_t uDigit = static_cast<uint8_t>(c - '0');
        pBcd->iFraction[i / 2] |= (i % 2) ? uDigit : static_cast<uint8_t>(uDigit << 4);
      }
      ++i;
    }
  }
  // An exponent, no digit at all, or more than the record's 64 digits.
  if (n == 0 || n > 64) {
    memset(pBcd, 0, sizeof *pBcd);
    return ZEL_ERR_INVALIDXLATION;
  }
  pBcd->iPrecision = static_cast<uint8_t>(n);
  pBcd->iSignSpecialPlaces =
      static_cast<uint8_t>((bNegative ? 128 : 0) + (bPoint ? n - d : 0));
  return ZEL_OK;
}

inline __attribute__((always_inline)) SQLResult ParseTimeStamp(const char *pSource, size_t uLen,
                                                              SQLLTIMESTAMP *pTimeStamp,
                                                              short len) {
  // The two ends of a signed 32-bit count of seconds since 1970, as old servers wrote them.
  static const char kLowest[] = "1901-12-13 20:46:08";
  static const char kHighest[] = "2038-01-19 03:14:07";
  if (uLen == 11 && memcmp(pSource, "-2147483648", 11) == 0) {
    pSource = kLowest;
    uLen = sizeof kLowest - 1;
  } else if (uLen == 10 && memcmp(pSource, "2147483647", 10) == 0) {
    pSource = kHighest;
    uLen = sizeof kHighest - 1;
  }
  static const char kDashed[] = "%d-%d-%d %d:%d:%d";
  const char *pszFormat = kDashed;
  switch (len) {
    case 14:
      if (!memchr(pSource, '-', uLen < 14 ? uLen : 14)) pszFormat = "%4d%2d%2d%2d%2d%2d";
      break;
    case 13:
      pszFormat = "%4d%2d%d%2d%2d%2d";
      break;
    case 12:
      pszFormat = "%4d%d%d%2d%2d%2d";
      break;
    case 9:
      pszFormat = "%4d%d%d%d%d%d";
      break;
  }
  int32_t iParts[6] = {0, 0, 0, 0, 0, 0};
  if (pszFormat != kDashed || !CanonicalTimeStamp(pSource, uLen, iParts)) {
    int64_t iScanned[6] = {0, 0, 0, 0, 0, 0};
    ScanNumbers(pSource, pSource + uLen, pszFormat, iScanned);
    // Each part must fit its 16-bit field: a wrapped one would pass for another time.
    if (!PartsWithin(iScanned, 1, INT16_MIN, INT16_MAX) ||
        !PartsWithin(iScanned + 1, 5, 0, UINT16_MAX))
      return ZEL_ERR_INVALIDTIME;
    for (int i = 0; i < 6; ++i) iParts[i] = static_cast<int32_t>(iScanned[i]);
  }
  pTimeStamp->year = static_cast<int16_t>(iParts[0]);
  pTimeStamp->month = static_cast<uint16_t>(iParts[1]);
  pTimeStamp->day = static_cast<uint16_t>(iParts[2]);
  pTimeStamp->hour = static_cast<uint16_t>(iParts[3]);
  pTimeStamp->minute = static_cast<uint16_t>(iParts[4]);
  pTimeStamp->second = static_cast<uint16_t>(iParts[5]);
  pTimeStamp->fraction = 0;
  return ZEL_OK;
}

// Milliseconds of the day of parts each checked against its field, never cast before: a
// part that wrapped in 16 bits (66 seconds as 0.464) would pass for another time. The encoding
// of LsTimeEncode, inline, as it runs for every TIME value read.
inline __attribute__((always_inline)) SQLResult EncodeTime(int64_t iHour, int64_t iMin,
                                                          int64_t iSec, int32_t iMillis,
                                                          int32_t *pTime) {
  if (iHour < 0 || iHour > 23 || iMin < 0 || iMin > 59 || iSec < 0 || iSec > 59)
    return ZEL_ERR_INVALIDTIME;
  *pTime = static_cast<int32_t>((iHour * 60 + iMin) * 60000 + iSec * 1000 + iMillis);
  return ZEL_OK;
}

// Any other layout than "hh:mm:ss[.fff]", as "%d:%d:%d" reads it, with the fraction after
// the seconds. A minus sign before the first digit is a negative time, even of zero hours.
__attribute__((noinline)) SQLResult ScanTime(const char *pSource, size_t uLen, int32_t *pTime);

inline __attribute__((always_inline)) SQLResult ParseTime(const char *pSource, size_t uLen,
                                                         int32_t *pTime) {
  int32_t iParts[4];
  if (!CanonicalTime(pSource, uLen, iParts)) return ScanTime(pSource, uLen, pTime);
  return EncodeTime(iParts[0], iParts[1], iParts[2], iParts[3], pTime);
}

inline __attribute__((always_inline)) int32_t ParseDate(const char *pSource, size_t uLen) {
  const int32_t iYear = FieldToInt(pSource, uLen, 0, 4);
  const int32_t iMonth = FieldToInt(pSource, uLen, 5, 7);
  const int32_t iDay = FieldToInt(pSource, uLen, 8, 10);
  return LsDateEncode(static_cast<uint16_t>(iMonth), static_cast<uint16_t>(iDay),
                      static_cast<int16_t>(iYear));
}

// Value texts of the server to value records. The Nul-terminated forms are the
// ones stored-procedure output values are read with; the cursor uses the forms that take the
// text's byte length, which read no further and never allocate.

// Packed decimal; 7 and a zeroed record for a text with an exponent, with no digit or with more
// than 64. iUnits1 and iUnits2 are not used. Trailing blanks are cut off in pSource itself.
SQLResult StringToBcd(char *pSource, FMTBcd *pBcd, short iUnits1, short iUnits2);
SQLResult StringToBcdN(const char *pSource, size_t uLen, FMTBcd *pBcd);
// Timestamp in the layout that the hint len (the field length) names, fraction 0; 6 with the
// record unchanged when a part does not fit its 16-bit field (a zero date reads as zeros).
SQLResult StringToTimeStamp(char *pSource, SQLLTIMESTAMP *pTimeStamp, short len);
SQLResult StringToTimeStampN(const char *pSource, size_t uLen, SQLLTIMESTAMP *pTimeStamp,
                             short len);
// "h:m:s" with perhaps a fraction (its first three digits are the milliseconds) to
// milliseconds of the day; 6 with *pTime unchanged outside 00:00:00..23:59:59, for a minus
// sign before the first digit and for any part too large for its field.
SQLResult StringToTime(char *pSource, int32_t *pTime);
SQLResult StringToTimeN(const char *pSource, size_t uLen, int32_t *pTime);
// "y-m-d" to a day number; 6 with *pDate unchanged when a part does not fit its 16-bit field.
SQLResult StringToDate(char *pSource, int32_t *pDate);
// A DATE value's text read at its fixed positions (yyyy-mm-dd) to a day number.
int32_t DateTextToDay(const char *pSource, size_t uLen);
// C library atoi/strtoll reading, except that values beyond the signed range wrap instead of
// clamping: an unsigned column's value keeps its bits in the caller's width.
int64_t TextToInteger(const char *pSource, size_t uLen);
// C library atof reading, in the "C" locale whatever the host set.
double TextToDouble(const char *pSource, size_t uLen);

// ---- Literal text of values ---------------------------------------------------------------
// Each writes the text and a terminator into pDest and returns the text's length.

// Room for the longest text of any fixed-size value ("%f" of the largest double included).
constexpr size_t kValueTextMax = 400;

size_t FormatInt(int64_t iValue, char *pDest);
// "%f", except that zero, negatives and values below 1e-6 take "%.17e"; "%.17g" when that text
// would not read back as the same value. 0 for NaN and infinities: they have no SQL literal.
size_t FormatDouble(double dValue, char *pDest);
// As FormatDouble of the widened value, the read-back compared at single precision.
size_t FormatSingle(float fValue, char *pDest);
// "y-m-d" of a day number, not zero-padded.
size_t FormatDate(int32_t iDay, char *pDest);
// "h:m:s" of milliseconds of the day, with ".mmm" after the seconds when they are not whole.
size_t FormatTime(int32_t iTime, char *pDest);
// "y-m-d h:m:s"; the fraction is not sent.
size_t FormatTimeStamp(const SQLLTIMESTAMP &ts, char *pDest);

// Room for BcdToString's text: sign, 64 digits, point, a zero and the terminator.
constexpr size_t kBcdTextMax = 70;
// Whether the record is one BcdToString can write: precision 0..64, scale within it, digits 0..9.
bool IsValidBcd(const FMTBcd &bcd);
// Decimal text of a packed decimal, always with a point and a digit after it; iUnits1 and
// iUnits2 are not used. 7 for a record IsValidBcd refuses.
SQLResult BcdToString(FMTBcd *pBcd, char *pDest, short iUnits1, short iUnits2);

// ---- Parameter values ---------------------------------------------------------------------
// A caller's value of each logical type stored into the parameter's buffer as it is sent: a
// text with its terminator (narrow text in the connection's form: UTF-8 when bUnicode, else the
// ANSI code page), raw bytes for the blob types. 2, 3 for a length too short for the type, 7,
// 9 (a text that cannot be converted).
SQLResult PutString(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutWideString(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutInt8(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutShort(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutLong(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutInt64(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutSingle(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutDouble(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutTimeStamp(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutTime(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutDate(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutBcd(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);
SQLResult PutBlob(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode);

// ---- The logical types --------------------------------------------------------------------

typedef SQLResult (*ValuePut)(Parameter *pParam, const void *pData, uint32_t ulLength,
                              bool bUnicode);
// A value that has no literal (7), or a date or time that does not exist (6); 0 otherwise.
typedef SQLResult (*ValueCheck)(const void *pBuffer, uint32_t ulLength);

// What the layer needs of one logical type: a row of the table LogicalTypeOf reads.
struct LogicalType {
  uint16_t uLogType;  // lt*
  // A parameter of the type (setParameter).
  uint16_t uPhyType;      // enum_field_types the value is described as; 0: by precision (ltBCD)
  int32_t iSubType;       // -1: the caller's; -2: left as it was; else fixed
  ValuePut put;           // stores the caller's value as it is sent
  ValueCheck check;       // checked before anything changes; null: every value has a literal
  uint8_t uNativeSize;    // bytes the binary path keeps as the caller gave them; 0: as text
  bool bNativeExact;      // kept native only from a buffer of exactly uNativeSize bytes
  bool bFormatsNullOut;   // a null output value is still formatted
  // Its binding on the binary path: MYSQL_TYPE_STRING sends the text path's literal text.
  uint16_t uBindType;
  // A result column of the type.
  uint32_t uLogLength;       // bytes of one value in its logical form; 0: from the field
  bool bPrecisionIsLength;   // the column's logical precision is uLogLength, not the field's
  uint16_t uResultType;      // buffer type of a binary result; 0: the field's own type
  uint32_t uResultSize;      // bytes of that buffer; 0: the longest value's
};

// The type an unsigned integer field is described with, one that holds its largest value
// (TINYINT ltINT16, SMALLINT and MEDIUMINT ltINT32, INT ltINT64, BIGINT ltBCD); 0 for a field
// of another type (YEAR, whose values fit ltINT16 anyway).
inline uint16_t WiderUnsignedType(unsigned uPhyType) {
  switch (uPhyType) {
    case MYSQL_TYPE_TINY: return ltINT16;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24: return ltINT32;
    case MYSQL_TYPE_LONG: return ltINT64;
    case MYSQL_TYPE_LONGLONG: return ltBCD;
    default: return 0;
  }
}

// A decimal integer text read exactly: false when it is none or lies outside [iLow, iHigh]
// (beyond 64 bits included), *piValue then unchanged. Blanks before it and a sign are taken as
// ParseInteger takes them; what follows the digits is not looked at.
inline bool ParseIntegerWithin(const char *pSource, size_t uLen, int64_t iLow, int64_t iHigh,
                               int64_t *piValue) {
  const char *p = pSource, *end = pSource + uLen;
  while (p < end && IsSpace(*p)) ++p;
  bool bNegative = false;
  if (p < end && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
  uint64_t uValue = 0;
  for (; p < end && IsDigit(*p); ++p) {
    const uint64_t uDigit = uint64_t(*p - '0');
    if (uValue > (UINT64_MAX - uDigit) / 10) return false;
    uValue = uValue * 10 + uDigit;
  }
  // The magnitude first, so that no value beyond 64 bits passes for a smaller one.
  if (bNegative ? uValue > uint64_t(INT64_MAX) + 1 : uValue > uint64_t(INT64_MAX)) return false;
  const int64_t iValue = bNegative ? int64_t(0 - uValue) : int64_t(uValue);
  if (iValue < iLow || iValue > iHigh) return false;
  *piValue = iValue;
  return true;
}

// The row of a logical type; null for a type this layer does not know.
const LogicalType *LogicalTypeOf(unsigned uLogType);

// How a column of one of the library's types is described (MYSQLCommand::setLogicalTypeInfo).
enum FieldKind : uint8_t {
  fkFixed,   // a value of fixed size: everything from the logical type's row
  fkBit,     // BIT(n): at most 8 bytes behind the 2-byte length
  fkEnum,    // NULL, ENUM, SET: text, or bytes of a binary column
  fkString,  // CHAR, VARCHAR, BINARY, VARBINARY: text, or bytes of character set 63
  fkBlob,    // the BLOB and TEXT types
};
struct FieldType {
  uint16_t uPhyType;  // enum_field_types
  uint16_t uLogType;  // lt*; for fkEnum and fkString the text form
  FieldKind eKind;
};
// The description of a column of the library's type; null for a type without a logical one.
const FieldType *FieldTypeOf(unsigned uPhyType);

#endif
