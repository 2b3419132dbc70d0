// The MySQL cursor: column descriptions from the command's Column records, and the current row's
// value texts converted into the caller's types; plus the text conversions they use.
// Reading a value allocates nothing: every conversion works on the row's text in place, bounded
// by the value's byte length.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <new>

#include "lsdate.h"
#include "mysqlobj.h"
#include "myvalue.h"

namespace {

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
                const char **ppStop = nullptr) {
  int iRead = 0;
  for (const char *f = pszFormat; *f; ++f) {
    if (*f == ' ') {
      while (p < end && IsSpace(*p)) ++p;
      continue;
    }
    if (*f != '%') {
      if (p >= end || *p != *f) break;
      ++p;
      continue;
    }
    size_t uWidth = 0;
    for (++f; IsDigit(*f); ++f) uWidth = uWidth * 10 + size_t(*f - '0');
    // *f is 'd'
    while (p < end && IsSpace(*p)) ++p;
    const char *limit = (uWidth && size_t(end - p) > uWidth) ? p + uWidth : end;
    bool bNegative = false;
    if (p < limit && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
    if (p >= limit || !IsDigit(*p)) break;
    int64_t iValue = 0;
    for (; p < limit && IsDigit(*p); ++p)
      if (iValue < kPartLimit) iValue = iValue * 10 + (*p - '0');
    *piOut++ = bNegative ? -iValue : iValue;
    ++iRead;
  }
  if (ppStop) *ppStop = p;
  return iRead;
}

// Whether every part lies within [iLow, iHigh].
bool PartsWithin(const int64_t *piParts, size_t n, int64_t iLow, int64_t iHigh) {
  for (size_t i = 0; i < n; ++i)
    if (piParts[i] < iLow || piParts[i] > iHigh) return false;
  return true;
}

// The milliseconds of a fraction's digits at [p, end): the first three, the rest cut off as
// the server cuts them.
int32_t FractionMillis(const char *p, const char *end) {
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
bool CanonicalTimeStamp(const char *p, size_t uLen, int32_t *piParts) {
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
bool CanonicalTime(const char *p, size_t uLen, int32_t *piParts) {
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
int32_t FittingPrefix(const char *p, size_t n, unsigned short *pData, size_t uMaxUnits) {
  auto boundary = [p, n](size_t k) {
    while (k > 0 && k < n && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80) --k;
    return k;
  };
  auto convert = [p, pData, uMaxUnits](size_t k) {
    return k ? MultiByteToWideChar(CP_UTF8, 0, p, int32_t(k), pData, int32_t(uMaxUnits)) : 0;
  };
  size_t lo = n < uMaxUnits ? n : uMaxUnits;  // always fits
  size_t hi = n < 3 * uMaxUnits ? n : 3 * uMaxUnits;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    const size_t k = boundary(mid);
    if (k > 0 && convert(k) > 0)
      lo = mid;
    else
      hi = mid - 1;
  }
  return convert(boundary(lo));
}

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

// The conversions themselves, inlined into the cursor's getters; the functions declared in
// mysqlobj.h below are the same conversions for everybody else.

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
int32_t FieldToInt(const char *p, size_t uLen, size_t uFrom, size_t uTo) {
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

inline __attribute__((always_inline)) SQLResult ParseBcd(const char *pSource, size_t uLen,
                                                        FMTBcd *pBcd) {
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
__attribute__((noinline)) SQLResult ScanTime(const char *pSource, size_t uLen, int32_t *pTime) {
  const char *const end = pSource + uLen;
  for (const char *p = pSource; p < end && !IsDigit(*p); ++p)
    if (*p == '-') return ZEL_ERR_INVALIDTIME;
  int64_t iParts[3] = {0, 0, 0};
  const char *stop = pSource;
  int32_t iMillis = 0;
  if (ScanNumbers(pSource, end, "%d:%d:%d", iParts, &stop) == 3 && stop < end && *stop == '.')
    iMillis = FractionMillis(stop + 1, end);
  return EncodeTime(iParts[0], iParts[1], iParts[2], iMillis, pTime);
}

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

}  // namespace

// ---- Text conversions ---------------------------------------------------------------------

int64_t TextToInteger(const char *pSource, size_t uLen) { return ParseInteger(pSource, uLen); }

double TextToDouble(const char *pSource, size_t uLen) { return ParseDouble(pSource, uLen); }

SQLResult StringToBcdN(const char *pSource, size_t uLen, FMTBcd *pBcd) {
  return ParseBcd(pSource, uLen, pBcd);
}

SQLResult StringToBcd(char *pSource, FMTBcd *pBcd, short iUnits1, short iUnits2) {
  (void)iUnits1;
  (void)iUnits2;
  size_t uLen = strlen(pSource);
  size_t uTrimmed = uLen;
  while (uTrimmed > 0 && IsSpace(pSource[uTrimmed - 1])) --uTrimmed;
  if (uTrimmed < uLen) pSource[uTrimmed] = 0;
  return ParseBcd(pSource, uTrimmed, pBcd);
}

SQLResult StringToTimeStampN(const char *pSource, size_t uLen, SQLLTIMESTAMP *pTimeStamp,
                             short len) {
  return ParseTimeStamp(pSource, uLen, pTimeStamp, len);
}

SQLResult StringToTimeStamp(char *pSource, SQLLTIMESTAMP *pTimeStamp, short len) {
  return ParseTimeStamp(pSource, strlen(pSource), pTimeStamp, len);
}

SQLResult StringToTimeN(const char *pSource, size_t uLen, int32_t *pTime) {
  return ParseTime(pSource, uLen, pTime);
}

SQLResult StringToTime(char *pSource, int32_t *pTime) {
  return ParseTime(pSource, strlen(pSource), pTime);
}

SQLResult StringToDate(char *pSource, int32_t *pDate) {
  int64_t iParts[3] = {0, 0, 0};
  ScanNumbers(pSource, pSource + strlen(pSource), "%d-%d-%d", iParts);
  if (!PartsWithin(iParts, 1, INT16_MIN, INT16_MAX) || !PartsWithin(iParts + 1, 2, 0, UINT16_MAX))
    return ZEL_ERR_INVALIDTIME;
  *pDate = LsDateEncode(static_cast<uint16_t>(iParts[1]), static_cast<uint16_t>(iParts[2]),
                        static_cast<int16_t>(iParts[0]));
  return ZEL_OK;
}

int32_t DateTextToDay(const char *pSource, size_t uLen) { return ParseDate(pSource, uLen); }

// ---- Cursor -------------------------------------------------------------------------------

MYSQLCursor::MYSQLCursor(MYSQLCommand *pCommand, int16_t iUnicode)
    : pComm(pCommand), pCreator(pCommand), iRefCount(0), iUnicodeConnection(iUnicode) {}

MYSQLCursor::~MYSQLCursor() {}

SQLResult MYSQLCursor::QueryInterface(const GUID &riid, void **ppv) {
  (void)riid;
  (void)ppv;
  return ZEL_OK;
}

uint32_t MYSQLCursor::AddRef() { return static_cast<uint32_t>(++iRefCount); }

uint32_t MYSQLCursor::Release() {
  if (--iRefCount != 0) return static_cast<uint32_t>(iRefCount);
  // A cursor whose result was replaced would close its successor's result and bindings.
  if (pCreator->pResultCursor == this) pCreator->close();
  delete this;
  return 0;
}

void MYSQLCursor::detach() {
  // Never written after it is made (the cursor asks its creator for error texts), so it serves
  // every thread; holds no result, no columns and no connection.
  static MYSQLCommand empty;
  pComm = &empty;
}

SQLResult MYSQLCursor::getErrorMessage(unsigned short *pszErrorMessage) {
  return pCreator->getErrorMessage(pszErrorMessage);
}

SQLResult MYSQLCursor::getErrorMessageLen(unsigned short *puErrorLen) {
  return pCreator->getErrorMessageLen(puErrorLen);
}

// ---- Column descriptions ------------------------------------------------------------------

namespace {

const char kMsgBadColumn[] = "The column number is out of range";
const char kMsgWrongType[] = "The column's type cannot be read this way";
const char kMsgNoRow[] = "There is no current row";
const char kMsgNoOutput[] = "An output pointer is missing";
const char kMsgNotSupported[] = "The driver does not support this call";

// The description of a column; a bad number leaves its message with the command whose texts
// the cursor shows.
SQLResult ColumnOf(MYSQLCommand *pComm, MYSQLCommand *pCreator, unsigned short uColumnNumber,
                   Column **ppCol) {
  SQLResult iRc = pComm->getColumn(uColumnNumber, ppCol);
  if (iRc != ZEL_OK) pCreator->pszOwnError = kMsgBadColumn;
  return iRc;
}

// Every one-value description: the output pointer first, then the column number.
template <typename T, typename Read>
SQLResult Describe(MYSQLCommand *pComm, MYSQLCommand *pCreator, unsigned short uColumnNumber,
                   T *pOut, Read read) {
  if (!pOut) {
    pCreator->pszOwnError = kMsgNoOutput;
    return ZEL_ERR_NOMEMORY;
  }
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  *pOut = read(*pCol);
  return ZEL_OK;
}

}  // namespace

__attribute__((noinline, cold)) SQLResult MYSQLCursor::refuse(SQLResult iRc) {
  pCreator->pszOwnError = iRc == ZEL_ERR_NOMEMORY ? kMsgNoOutput : kMsgNotSupported;
  return iRc;
}

SQLResult MYSQLCursor::getColumnCount(unsigned short *puColumns) {
  if (!puColumns) return refuse(ZEL_ERR_NOMEMORY);
  return pComm->numResultColumns(puColumns);
}

SQLResult MYSQLCursor::getColumnNameLength(unsigned short uColumnNumber, unsigned short *uLen) {
  if (!uLen) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  const int32_t iUnits = MultiByteToWideChar(iUnicodeConnection ? CP_UTF8 : CP_ACP, 0,
                                             pCol->pszColName, -1, nullptr, 0);
  *uLen = static_cast<unsigned short>(iUnits > 0 ? iUnits : 1);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getColumnName(unsigned short uColumnNumber, unsigned short *pColumnName) {
  if (!pColumnName) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  const uint32_t uCodePage = iUnicodeConnection ? CP_UTF8 : CP_ACP;
  // The caller's buffer holds the length getColumnNameLength reported.
  const int32_t iUnits = MultiByteToWideChar(uCodePage, 0, pCol->pszColName, -1, nullptr, 0);
  if (iUnits <= 0 ||
      MultiByteToWideChar(uCodePage, 0, pCol->pszColName, -1, pColumnName, iUnits) == 0)
    pColumnName[0] = 0;
  return ZEL_OK;
}

SQLResult MYSQLCursor::getColumnType(unsigned short uColumnNumber, unsigned short *puType,
                                     unsigned short *puSubType) {
  if (!puType || !puSubType) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  SQLResult iRc = ColumnOf(pComm, pCreator, uColumnNumber, &pCol);
  if (iRc != ZEL_OK) return iRc;
  *puType = pCol->uLogType;
  *puSubType = pCol->uLogSubType;
  return ZEL_OK;
}

SQLResult MYSQLCursor::getColumnLength(unsigned short uColumnNumber, uint32_t *pulLength) {
  return Describe(pComm, pCreator, uColumnNumber, pulLength,
                  [](const Column &c) { return c.uLogLength; });
}

SQLResult MYSQLCursor::getColumnPrecision(unsigned short uColumnNumber, short *piPrecision) {
  return Describe(pComm, pCreator, uColumnNumber, piPrecision,
                  [](const Column &c) { return c.iLogPrecision; });
}

SQLResult MYSQLCursor::getColumnScale(unsigned short uColumnNumber, short *piScale) {
  return Describe(pComm, pCreator, uColumnNumber, piScale,
                  [](const Column &c) { return c.iLogScale; });
}

SQLResult MYSQLCursor::isNullable(unsigned short uColumnNumber, BOOL *pbNullable) {
  // A NOT NULL TIMESTAMP still takes NULL: the server stores the current time instead.
  return Describe(pComm, pCreator, uColumnNumber, pbNullable, [](const Column &c) -> BOOL {
    return !(c.uFlags & NOT_NULL_FLAG) || c.uPhyType == MYSQL_TYPE_TIMESTAMP;
  });
}

SQLResult MYSQLCursor::isAutoIncrement(unsigned short uColumnNumber, BOOL *pbAutoIncr) {
  return Describe(pComm, pCreator, uColumnNumber, pbAutoIncr,
                  [](const Column &c) -> BOOL { return (c.uFlags & AUTO_INCREMENT_FLAG) != 0; });
}

SQLResult MYSQLCursor::isReadOnly(unsigned short uColumnNumber, BOOL *pbReadOnly) {
  return Describe(pComm, pCreator, uColumnNumber, pbReadOnly,
                  [](const Column &) -> BOOL { return 0; });
}

SQLResult MYSQLCursor::isSearchable(unsigned short uColumnNumber, BOOL *pbSearchable) {
  return Describe(pComm, pCreator, uColumnNumber, pbSearchable,
                  [](const Column &c) -> BOOL { return c.uPhyType != MYSQL_TYPE_BLOB; });
}

SQLResult MYSQLCursor::isBlobSizeExact(unsigned short uColumnNumber, BOOL *pbBlobSizeExact) {
  (void)uColumnNumber;
  if (!pbBlobSizeExact) return refuse(ZEL_ERR_NOMEMORY);
  *pbBlobSizeExact = 1;
  return ZEL_OK;
}

SQLResult MYSQLCursor::next() { return pComm->fetch(); }

// ---- Values -------------------------------------------------------------------------------

SQLResult ValueRefusal(const MYSQLCommand *pCommand, MYSQLCommand *pCreator, unsigned uIndex,
                       uint64_t uAccepted, SQLResult iWrongType) {
  if (uIndex >= pCommand->uColumns || !pCommand->pCols) {
    pCreator->pszOwnError = kMsgBadColumn;
    return ZEL_ERR_OUTOFRANGE;
  }
  if (!(uAccepted & TypeBit(pCommand->pCols[uIndex].uLogType))) {
    pCreator->pszOwnError = kMsgWrongType;
    return iWrongType;
  }
  pCreator->pszOwnError = kMsgNoRow;
  return ZEL_ERR_INVALIDHNDL;  // no current row, or no lengths for it
}


template <typename T, typename Parse>
inline SQLResult MYSQLCursor::readNumber(unsigned short uColumnNumber, uint64_t uAccepted, T *pData,
                                         BOOL *pbIsNull, Parse parse) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, uAccepted, ZEL_ERR_INVALIDXLATION, &pCol, &pText, &uLen,
                            pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  *pData = parse(pText, uLen);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getString(unsigned short uColumnNumber, char *pData, BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltSTRING), ZEL_ERR_INVALIDXLATION, &pCol,
                            &pText, &uLen, pbIsNull);
  // Byte columns come by the refusal branch, which leaves the text columns' path as it was.
  if (Unlikely(iRc != ZEL_OK || !pText))
    return iRc == ZEL_ERR_INVALIDXLATION ? bytesAsText(uColumnNumber, pData, false, pbIsNull)
                                         : iRc;
  // The caller's buffer holds uLogLength bytes.
  CopyNarrowText(pText, uLen, pCol->uLogLength ? pCol->uLogLength - 1 : 0, pData);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getWideString(unsigned short uColumnNumber, unsigned short *pData,
                                     BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltWIDESTRING), ZEL_ERR_INVALIDXLATION, &pCol,
                            &pText, &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText))
    return iRc == ZEL_ERR_INVALIDXLATION ? bytesAsText(uColumnNumber, pData, true, pbIsNull) : iRc;
  // The caller's buffer holds uLogLength bytes: field length + 1 units. A UTF-8 byte never
  // makes more than one unit, so a value within its field length always fits.
  return CopyWideText(pText, uLen, pCol->uLogLength / 2 ? pCol->uLogLength / 2 - 1 : 0, pData);
}

SQLResult MYSQLCursor::bytesAsText(unsigned short uColumnNumber, void *pData, bool bWide,
                                   BOOL *pbIsNull) {
  Column *pCol;
  if (pComm->getColumn(uColumnNumber, &pCol) != ZEL_OK) return ZEL_ERR_OUTOFRANGE;
  const bool bBinaryString =
      (pCol->uLogType == ltBYTES || pCol->uLogType == ltVARBYTES) &&
      (pCol->uPhyType == MYSQL_TYPE_STRING || pCol->uPhyType == MYSQL_TYPE_VAR_STRING);
  if (!bBinaryString) return ZEL_ERR_INVALIDXLATION;
  // The text getter's refusal named a wrong type; this column is read after all.
  pCreator->pszOwnError = nullptr;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(pCol->uLogType), ZEL_ERR_INVALIDXLATION, &pCol,
                            &pText, &uLen, pbIsNull);
  if (iRc != ZEL_OK || !pText) return iRc;
  // The caller's buffer may be sized by the cursor's length or by the flat reader's, which
  // leaves out the varbytes prefix: text and terminator stay within the field length.
  const size_t uCapacity = pCol->uLogType == ltBYTES ? pCol->uLogLength
                          : pCol->uLogLength > 2  ? pCol->uLogLength - 2
                                                  : 0;
  if (!bWide) {
    if (uCapacity > 0) CopyNarrowText(pText, uLen, uCapacity - 1, static_cast<char *>(pData));
    return ZEL_OK;
  }
  if (uCapacity / 2 == 0) return ZEL_OK;
  unsigned short *pOut = static_cast<unsigned short *>(pData);
  const size_t uMaxUnits = uCapacity / 2 - 1;
  if (iUnicodeConnection) return CopyWideText(pText, uLen, uMaxUnits, pOut);
  // The ANSI code page makes one unit of each byte.
  const void *pZero = memchr(pText, 0, uLen);
  size_t n = pZero ? size_t(static_cast<const char *>(pZero) - pText) : size_t(uLen);
  if (n > uMaxUnits) n = uMaxUnits;
  const int32_t iUnits =
      n ? MultiByteToWideChar(CP_ACP, 0, pText, int32_t(n), pOut, int32_t(n)) : 0;
  pOut[iUnits] = 0;
  return ZEL_OK;
}

SQLResult MYSQLCursor::getShort(unsigned short uColumnNumber, short *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltINT16) | TypeBit(ltBOOL) | TypeBit(ltINT8), pData,
                    pbIsNull, [](const char *pText, unsigned long uLen) {
                      return static_cast<short>(ParseInteger(pText, uLen));
                    });
}

SQLResult MYSQLCursor::getLong(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltINT32), pData, pbIsNull,
                    [](const char *pText, unsigned long uLen) {
                      return static_cast<int32_t>(ParseInteger(pText, uLen));
                    });
}

SQLResult MYSQLCursor::getInt64(unsigned short uColumnNumber, int64_t *pData, BOOL *pbIsNull) {
  return readNumber(
      uColumnNumber, TypeBit(ltINT64), pData, pbIsNull,
      [](const char *pText, unsigned long uLen) { return ParseInteger(pText, uLen); });
}

SQLResult MYSQLCursor::getDouble(unsigned short uColumnNumber, double *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltDOUBLE), pData, pbIsNull,
                    [](const char *pText, unsigned long uLen) { return ParseDouble(pText, uLen); });
}

SQLResult MYSQLCursor::getBcd(unsigned short uColumnNumber, FMTBcd *pData, BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltBCD), ZEL_ERR_INVALIDXLATION, &pCol, &pText,
                            &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  return ParseBcd(pText, uLen, pData);
}

SQLResult MYSQLCursor::getTimeStamp(unsigned short uColumnNumber, SQLLTIMESTAMP *pData,
                                    BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  pData->fraction = 0;
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltTIMESTAMP), ZEL_ERR_INVALIDXLATION, &pCol,
                            &pText, &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  return ParseTimeStamp(pText, uLen, pData, static_cast<short>(pCol->uLength));
}

SQLResult MYSQLCursor::getTime(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltTIME), ZEL_ERR_INVALIDXLATION, &pCol, &pText,
                            &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK)) return iRc;
  if (!pText) {
    *pData = 0;
    return ZEL_OK;
  }
  return ParseTime(pText, uLen, pData);
}

SQLResult MYSQLCursor::getDate(unsigned short uColumnNumber, int32_t *pData, BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltDATE), ZEL_ERR_INVALIDXLATION, &pCol, &pText,
                            &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK)) return iRc;
  *pData = pText ? ParseDate(pText, uLen) : 0;
  return ZEL_OK;
}

SQLResult MYSQLCursor::getBytes(unsigned short uColumnNumber, unsigned char *pData,
                                BOOL *pbIsNull) {
  if (Unlikely(!pData || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltVARBYTES) | TypeBit(ltBYTES),
                            ZEL_ERR_INVALIDXLATION, &pCol, &pText, &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  if (pCol->uLogType == ltBYTES) {
    // Exactly uLogLength bytes, a shorter value padded with zeros as the server pads BINARY.
    const size_t uCopy = uLen < pCol->uLogLength ? size_t(uLen) : pCol->uLogLength;
    memcpy(pData, pText, uCopy);
    memset(pData + uCopy, 0, pCol->uLogLength - uCopy);
    return ZEL_OK;
  }
  // The caller's buffer holds uLogLength bytes: the 16-bit length, then the bytes.
  size_t n = pCol->uLogLength > 2 ? pCol->uLogLength - 2 : 0;
  if (uLen < n) n = uLen;
  if (n > 0xFFFF) n = 0xFFFF;
  pData[0] = static_cast<unsigned char>(n & 0xFF);
  pData[1] = static_cast<unsigned char>(n >> 8);
  memcpy(pData + 2, pText, n);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getBlobSize(unsigned short uColumnNumber, uint32_t *pulLength,
                                   BOOL *pbIsNull) {
  if (Unlikely(!pulLength || !pbIsNull)) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltBLOB), ZEL_ERR_INVALIDTYPE, &pCol, &pText,
                            &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  *pulLength = static_cast<uint32_t>(uLen);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getBlob(unsigned short uColumnNumber, void *pData, BOOL *pbIsNull,
                               uint32_t ulLength) {
  if (!pbIsNull) return refuse(ZEL_ERR_NOMEMORY);
  Column *pCol;
  const char *pText;
  unsigned long uLen;
  SQLResult iRc = valueText(uColumnNumber, TypeBit(ltBLOB), ZEL_ERR_INVALIDXLATION, &pCol, &pText,
                            &uLen, pbIsNull);
  if (Unlikely(iRc != ZEL_OK || !pText)) return iRc;
  // Always from the first byte: a blob is read whole, in one call.
  if (pData) memcpy(pData, pText, ulLength < uLen ? ulLength : uLen);
  return ZEL_OK;
}

SQLResult MYSQLCursor::getTimeStampOffset(unsigned short uColumnNumber,
                                          SQLLTIMESTAMPOFFSET *pData, BOOL *pbIsNull) {
  (void)uColumnNumber;
  (void)pData;
  (void)pbIsNull;
  return refuse(ZEL_ERR_NOTSUPPORTED);
}

SQLResult MYSQLCursor::getByte(unsigned short uColumnNumber, unsigned char *pData,
                               BOOL *pbIsNull) {
  (void)uColumnNumber;
  (void)pData;
  (void)pbIsNull;
  return refuse(ZEL_ERR_NOTSUPPORTED);
}

SQLResult MYSQLCursor::getInt8(unsigned short uColumnNumber, signed char *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltINT8), pData, pbIsNull,
                    [](const char *pText, unsigned long uLen) {
                      return static_cast<signed char>(ParseInteger(pText, uLen));
                    });
}

SQLResult MYSQLCursor::getSingle(unsigned short uColumnNumber, float *pData, BOOL *pbIsNull) {
  return readNumber(uColumnNumber, TypeBit(ltSINGLE), pData, pbIsNull,
                    [](const char *pText, unsigned long uLen) {
                      return static_cast<float>(ParseDouble(pText, uLen));
                    });
}
