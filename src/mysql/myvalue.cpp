// The value layer's plain functions (myvalue.h): the slow paths of the text readings, the
// conversions for callers outside the cursor, literal texts of values and the parameter
// formatters.
#include "myvalue.h"

#include <math.h>
#include <string.h>

#include <charconv>
#include <system_error>

#include "lsdate.h"
#include "wideutils.h"

// ---- Value texts of the server ------------------------------------------------------------

// sscanf with only "%d", "%<width>d", blanks (any run of white space) and literal characters,
// over [p, end): what the timestamp, time and date layouts need. Stops at the first mismatch,
// like sscanf; fields not reached keep their values. Returns the count of numbers read and, in
// *ppStop, where the reading stopped.
int ScanNumbers(const char *p, const char *end, const char *pszFormat, int64_t *piOut,
                const char **ppStop) {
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

// ---- Literal texts ------------------------------------------------------------------------

namespace {

size_t Finish(char *pDest, char *pEnd) {
  *pEnd = 0;
  return static_cast<size_t>(pEnd - pDest);
}

char *WriteInt(char *p, int64_t iValue) { return std::to_chars(p, p + 24, iValue).ptr; }

// The C library's "%f" / "%.17e" / "%.17g" in the "C" locale, whatever the host set.
char *WriteDouble(char *p, double d, std::chars_format fmt, int iPrecision) {
  return std::to_chars(p, p + kValueTextMax - 1, d, fmt, iPrecision).ptr;
}

double ReadDouble(const char *p, const char *pEnd) {
  double d = 0;
  std::from_chars(p, pEnd, d);
  return d;
}

// The text of a finite value: fixed with six decimals from 1e-6 on, else the exponent form
// (which always reads back exactly); bReadsBack decides whether the fixed form kept the value.
template <typename ReadsBack>
size_t FormatFinite(double d, char *pDest, ReadsBack bReadsBack) {
  if (d < 1e-6) return Finish(pDest, WriteDouble(pDest, d, std::chars_format::scientific, 17));
  char *pEnd = WriteDouble(pDest, d, std::chars_format::fixed, 6);
  if (bReadsBack(ReadDouble(pDest, pEnd))) return Finish(pDest, pEnd);
  return Finish(pDest, WriteDouble(pDest, d, std::chars_format::general, 17));
}

}  // namespace

size_t FormatInt(int64_t iValue, char *pDest) { return Finish(pDest, WriteInt(pDest, iValue)); }

size_t FormatDouble(double dValue, char *pDest) {
  if (!isfinite(dValue)) return Finish(pDest, pDest);
  return FormatFinite(dValue, pDest, [dValue](double dBack) { return dBack == dValue; });
}

size_t FormatSingle(float fValue, char *pDest) {
  if (!isfinite(fValue)) return Finish(pDest, pDest);
  return FormatFinite(static_cast<double>(fValue), pDest,
                      [fValue](double dBack) { return static_cast<float>(dBack) == fValue; });
}

size_t FormatDate(int32_t iDay, char *pDest) {
  uint16_t uMon = 0, uDay = 0;
  int16_t iYear = 0;
  LsDateDecode(iDay, &uMon, &uDay, &iYear);
  char *p = WriteInt(pDest, iYear);
  *p++ = '-';
  p = WriteInt(p, uMon);
  *p++ = '-';
  return Finish(pDest, WriteInt(p, uDay));
}

size_t FormatTime(int32_t iTime, char *pDest) {
  uint16_t uHour = 0, uMin = 0, uMilSec = 0;
  LsTimeDecode(iTime, &uHour, &uMin, &uMilSec);
  char *p = WriteInt(pDest, uHour);
  *p++ = ':';
  p = WriteInt(p, uMin);
  *p++ = ':';
  p = WriteInt(p, uMilSec / 1000);
  // Whole seconds keep the text they always had.
  if (uMilSec % 1000) {
    const unsigned uMillis = uMilSec % 1000u;
    *p++ = '.';
    *p++ = static_cast<char>('0' + uMillis / 100);
    *p++ = static_cast<char>('0' + uMillis / 10 % 10);
    *p++ = static_cast<char>('0' + uMillis % 10);
  }
  return Finish(pDest, p);
}

size_t FormatTimeStamp(const SQLLTIMESTAMP &ts, char *pDest) {
  char *p = WriteInt(pDest, ts.year);
  *p++ = '-';
  p = WriteInt(p, ts.month);
  *p++ = '-';
  p = WriteInt(p, ts.day);
  *p++ = ' ';
  p = WriteInt(p, ts.hour);
  *p++ = ':';
  p = WriteInt(p, ts.minute);
  *p++ = ':';
  p = WriteInt(p, ts.second);
  // Whole seconds keep the text they always had; a fraction (milliseconds) follows them.
  if (ts.fraction) {
    const unsigned uMillis = ts.fraction % 1000u;
    *p++ = '.';
    *p++ = static_cast<char>('0' + uMillis / 100);
    *p++ = static_cast<char>('0' + uMillis / 10 % 10);
    *p++ = static_cast<char>('0' + uMillis % 10);
  }
  return Finish(pDest, p);
}

// ---- Packed decimals ----------------------------------------------------------------------

namespace {
unsigned BcdDigit(const FMTBcd &bcd, unsigned i) {
  const uint8_t uByte = bcd.iFraction[i / 2];
  return (i % 2 == 0) ? (uByte >> 4) : (uByte & 0x0F);
}
}  // namespace

bool IsValidBcd(const FMTBcd &bcd) {
  const unsigned uPrecision = bcd.iPrecision;
  const unsigned uScale = bcd.iSignSpecialPlaces & 0x3F;
  if (uPrecision > 64 || uScale > uPrecision) return false;
  for (unsigned i = 0; i < uPrecision; ++i)
    if (BcdDigit(bcd, i) > 9) return false;
  return true;
}

SQLResult BcdToString(FMTBcd *pBcd, char *pDest, short iUnits1, short iUnits2) {
  (void)iUnits1;
  (void)iUnits2;
  *pDest = 0;
  if (!IsValidBcd(*pBcd)) return ZEL_ERR_INVALIDXLATION;
  const unsigned uPrecision = pBcd->iPrecision;
  const unsigned uIntDigits = uPrecision - (pBcd->iSignSpecialPlaces & 0x3F);
  char *p = pDest;
  if (pBcd->iSignSpecialPlaces & 0x80) *p++ = '-';
  char *pIntStart = p;
  for (unsigned i = 0; i < uIntDigits; ++i) {
    const unsigned uDigit = BcdDigit(*pBcd, i);
    if (uDigit == 0 && p == pIntStart) continue;  // leading zero
    *p++ = static_cast<char>('0' + uDigit);
  }
  if (p == pIntStart) *p++ = '0';
  char *pPoint = p;
  *p++ = '.';
  for (unsigned i = uIntDigits; i < uPrecision; ++i)
    *p++ = static_cast<char>('0' + BcdDigit(*pBcd, i));
  if (p == pPoint + 1) *p++ = '0';
  while (p > pPoint + 2 && p[-1] == '0') --p;
  *p = 0;
  return ZEL_OK;
}

namespace {

// Stores a text and its terminator as the parameter's value.
SQLResult StoreText(Parameter *pParam, const char *pszText, size_t uLen) {
  if (uLen >= UINT32_MAX) return ZEL_ERR_INVALIDLEN;
  if (!pParam->allocateData(static_cast<uint32_t>(uLen + 1))) return ZEL_ERR_NOMEMORY;
  memcpy(pParam->pData, pszText, uLen);
  pParam->pData[uLen] = 0;
  pParam->ulLength = static_cast<uint32_t>(uLen);
  return ZEL_OK;
}

// Stores UTF-16 text as UTF-8, converted straight into the value buffer.
SQLResult StoreUtf8(Parameter *pParam, const unsigned short *pwzText) {
  const int32_t iSize = WideCharToMultiByte(CP_UTF8, 0, pwzText, -1, nullptr, 0, nullptr, nullptr);
  if (iSize <= 0) return ZEL_ERR_INVALIDXLATION;
  if (!pParam->allocateData(static_cast<uint32_t>(iSize))) return ZEL_ERR_NOMEMORY;
  WideCharToMultiByte(CP_UTF8, 0, pwzText, -1, reinterpret_cast<char *>(pParam->pData), iSize,
                      nullptr, nullptr);
  pParam->ulLength = static_cast<uint32_t>(iSize - 1);
  return ZEL_OK;
}

}  // namespace

// ---- Parameter values ---------------------------------------------------------------------------

SQLResult PutString(Parameter *pParam, const void *pData, uint32_t ulLength, bool bUnicode) {
  (void)ulLength;
  const char *pszText = static_cast<const char *>(pData);
  if (!bUnicode) return StoreText(pParam, pszText, strlen(pszText));
  unsigned short *pwzText = PCharToPWChar(pszText);
  if (!pwzText) return ZEL_ERR_NOMEMORY;
  SQLResult iRc = StoreUtf8(pParam, pwzText);
  free(pwzText);
  return iRc;
}

SQLResult PutWideString(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  (void)ulLength;
  if (reinterpret_cast<uintptr_t>(pData) % alignof(unsigned short) == 0)
    return StoreUtf8(pParam, static_cast<const unsigned short *>(pData));
  // An odd address: the units are read through an aligned copy.
  const unsigned char *pBytes = static_cast<const unsigned char *>(pData);
  size_t uUnits = 0;
  while (pBytes[2 * uUnits] || pBytes[2 * uUnits + 1]) ++uUnits;
  unsigned short *pwzCopy =
      static_cast<unsigned short *>(malloc((uUnits + 1) * sizeof(unsigned short)));
  if (!pwzCopy) return ZEL_ERR_NOMEMORY;
  memcpy(pwzCopy, pData, (uUnits + 1) * sizeof(unsigned short));
  SQLResult iRc = StoreUtf8(pParam, pwzCopy);
  free(pwzCopy);
  return iRc;
}

SQLResult PutInt8(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < 1) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatInt(Read<int8_t>(pData), szText));
}

SQLResult PutShort(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(int16_t)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatInt(Read<int16_t>(pData), szText));
}

SQLResult PutLong(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(int32_t)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatInt(Read<int32_t>(pData), szText));
}

SQLResult PutInt64(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(int64_t)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatInt(Read<int64_t>(pData), szText));
}

SQLResult PutSingle(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength != sizeof(float)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatSingle(Read<float>(pData), szText));
}

SQLResult PutDouble(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength != sizeof(double)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatDouble(Read<double>(pData), szText));
}

SQLResult PutTimeStamp(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(SQLLTIMESTAMP)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatTimeStamp(Read<SQLLTIMESTAMP>(pData), szText));
}

SQLResult PutTime(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(int32_t)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatTime(Read<int32_t>(pData), szText));
}

SQLResult PutDate(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(int32_t)) return ZEL_ERR_INVALIDLEN;
  char szText[kValueTextMax];
  return StoreText(pParam, szText, FormatDate(Read<int32_t>(pData), szText));
}

SQLResult PutBcd(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (ulLength < sizeof(FMTBcd)) return ZEL_ERR_INVALIDLEN;
  FMTBcd bcd = Read<FMTBcd>(pData);
  char szText[kBcdTextMax];
  SQLResult iRc = BcdToString(&bcd, szText, 0, 0);
  if (iRc != ZEL_OK) return iRc;
  return StoreText(pParam, szText, strlen(szText));
}

SQLResult PutBlob(Parameter *pParam, const void *pData, uint32_t ulLength, bool) {
  if (!pParam->allocateData(ulLength)) return ZEL_ERR_NOMEMORY;
  if (ulLength) memcpy(pParam->pData, pData, ulLength);
  pParam->ulLength = ulLength;
  return ZEL_OK;
}

// ---- The logical types --------------------------------------------------------------------

namespace {

// Day numbers whose year still fits the 16 bits of a decoded date.
constexpr int32_t kLastDay = 11967900;
// The bytes of a binary result buffer for FLOAT and fixed-scale DOUBLE texts: the library
// formats into at most the buffer's length, and the longest such text ("%f" of the largest
// double) is 317 bytes.
constexpr uint32_t kRealTextRoom = 400;

SQLResult CheckDouble(const void *pBuffer, uint32_t ulLength) {
  return ulLength == sizeof(double) && !isfinite(Read<double>(pBuffer)) ? ZEL_ERR_INVALIDXLATION
                                                                        : ZEL_OK;
}

SQLResult CheckSingle(const void *pBuffer, uint32_t ulLength) {
  return ulLength == sizeof(float) && !isfinite(Read<float>(pBuffer)) ? ZEL_ERR_INVALIDXLATION
                                                                      : ZEL_OK;
}

SQLResult CheckBcd(const void *pBuffer, uint32_t ulLength) {
  return ulLength >= sizeof(FMTBcd) && !IsValidBcd(Read<FMTBcd>(pBuffer)) ? ZEL_ERR_INVALIDXLATION
                                                                          : ZEL_OK;
}

SQLResult CheckTime(const void *pBuffer, uint32_t ulLength) {
  if (ulLength < sizeof(int32_t)) return ZEL_OK;  // the converter refuses the length
  const int32_t iTime = Read<int32_t>(pBuffer);
  return iTime < 0 || iTime >= 86400000 ? ZEL_ERR_INVALIDTIME : ZEL_OK;
}

// A day number that decodes to the date it stands for.
SQLResult CheckDate(const void *pBuffer, uint32_t ulLength) {
  if (ulLength < sizeof(int32_t)) return ZEL_OK;
  const int32_t iDay = Read<int32_t>(pBuffer);
  uint16_t uMon = 0, uDay = 0;
  int16_t iYear = 0;
  LsDateDecode(iDay, &uMon, &uDay, &iYear);
  // Years 0 to 9999 are the server's; 10000-01-01 would be stored as 0000-00-00 by the
  // binary path and refused by the text path.
  return iDay <= kLastDay && iYear >= 0 && iYear <= 9999 && LsDateEncode(uMon, uDay, iYear) == iDay
             ? ZEL_OK
             : ZEL_ERR_INVALIDTIME;
}

// A date and time the server can store: years 0 to 9999, a day its month has, a time of day.
// The zero date 0000-00-00 00:00:00 is let through as the text path always sent it; the
// fraction is the command's to judge (TimestampFraction).
SQLResult CheckTimeStamp(const void *pBuffer, uint32_t ulLength) {
  if (ulLength < sizeof(SQLLTIMESTAMP)) return ZEL_OK;
  const SQLLTIMESTAMP ts = Read<SQLLTIMESTAMP>(pBuffer);
  if (ts.hour > 23 || ts.minute > 59 || ts.second > 59) return ZEL_ERR_INVALIDTIME;
  if (ts.year == 0 && ts.month == 0 && ts.day == 0) return ZEL_OK;
  if (ts.year < 0 || ts.year > 9999 || ts.month < 1 || ts.month > 12 || ts.day < 1)
    return ZEL_ERR_INVALIDTIME;
  uint16_t uMon = 0, uDay = 0;
  int16_t iYear = 0;
  LsDateDecode(LsDateEncode(ts.month, ts.day, ts.year), &uMon, &uDay, &iYear);
  return uMon == ts.month && uDay == ts.day && iYear == ts.year ? ZEL_OK : ZEL_ERR_INVALIDTIME;
}

constexpr uint8_t kTs = sizeof(SQLLTIMESTAMP);
constexpr uint32_t kTm = sizeof(MYSQL_TIME);

// clang-format off
constexpr LogicalType kLogicalTypes[] = {
//  type          described as          sub  put            check        native   exact  nullOut
//  binding                length            prec=len  result buffer
  {ltSTRING,     MYSQL_TYPE_STRING,    -1, PutString,     nullptr,     0,       false, false,
   MYSQL_TYPE_STRING,      0,                false, MYSQL_TYPE_STRING,   0},
  {ltDATE,       MYSQL_TYPE_DATE,      -1, PutDate,       CheckDate,   4,       false, false,
   MYSQL_TYPE_DATE,        4,                false, 0,                   kTm},
  {ltBLOB,       MYSQL_TYPE_BLOB,      -1, PutBlob,       nullptr,     0,       false, false,
   MYSQL_TYPE_STRING,      0,                false, MYSQL_TYPE_STRING,   0},
  {ltBOOL,       MYSQL_TYPE_TINY,      -1, PutInt8,       nullptr,     1,       false, true,
   MYSQL_TYPE_TINY,        1,                true,  MYSQL_TYPE_TINY,     1},
  {ltINT16,      MYSQL_TYPE_SHORT,     -1, PutShort,      nullptr,     2,       false, true,
   MYSQL_TYPE_SHORT,       2,                true,  MYSQL_TYPE_SHORT,    2},
  {ltINT32,      MYSQL_TYPE_LONG,      -1, PutLong,       nullptr,     4,       false, true,
   MYSQL_TYPE_LONG,        4,                true,  MYSQL_TYPE_LONG,     4},
  {ltDOUBLE,     MYSQL_TYPE_DOUBLE,    -1, PutDouble,     CheckDouble, 8,       true,  false,
   MYSQL_TYPE_DOUBLE,      8,                true,  MYSQL_TYPE_DOUBLE,   8},
  {ltBCD,        0,                    -2, PutBcd,        CheckBcd,    0,       false, false,
   MYSQL_TYPE_NEWDECIMAL,  sizeof(FMTBcd),   false, MYSQL_TYPE_STRING,   0},
  {ltBYTES,      MYSQL_TYPE_BLOB,      31, PutBlob,       nullptr,     0,       false, false,
   MYSQL_TYPE_STRING,      0,                false, MYSQL_TYPE_STRING,   0},
  {ltTIME,       MYSQL_TYPE_TIME,      -1, PutTime,       CheckTime,   4,       false, false,
   MYSQL_TYPE_TIME,        4,                false, 0,                   kTm},
  {ltVARBYTES,   MYSQL_TYPE_BLOB,      99, PutBlob,       nullptr,     0,       false, false,
   MYSQL_TYPE_STRING,      0,                false, MYSQL_TYPE_STRING,   0},
  {ltINT64,      MYSQL_TYPE_LONGLONG,  -1, PutInt64,      nullptr,     8,       false, true,
   MYSQL_TYPE_LONGLONG,    8,                true,  MYSQL_TYPE_LONGLONG, 8},
  {ltTIMESTAMP,  MYSQL_TYPE_TIMESTAMP, -1, PutTimeStamp,  CheckTimeStamp, kTs,     false, false,
   MYSQL_TYPE_DATETIME,    kTs,              false, 0,                   kTm},
  {ltWIDESTRING, MYSQL_TYPE_STRING,    -1, PutWideString, nullptr,     0,       false, false,
   MYSQL_TYPE_STRING,      0,                false, MYSQL_TYPE_STRING,   0},
  // A single travels as the double its text stands for, which is what the text path's literal
  // gives the server; its results come as the server's text.
  {ltSINGLE,     MYSQL_TYPE_FLOAT,     -1, PutSingle,     CheckSingle, 0,       false, false,
   MYSQL_TYPE_DOUBLE,      4,                true,  MYSQL_TYPE_STRING,   kRealTextRoom},
  {ltINT8,       MYSQL_TYPE_TINY,      -1, PutInt8,       nullptr,     1,       false, true,
   MYSQL_TYPE_TINY,        1,                true,  MYSQL_TYPE_TINY,     1},
};

constexpr FieldType kFieldTypes[] = {
  {MYSQL_TYPE_DECIMAL,     ltBCD,       fkFixed},
  {MYSQL_TYPE_NEWDECIMAL,  ltBCD,       fkFixed},
  {MYSQL_TYPE_TINY,        ltINT8,      fkFixed},
  {MYSQL_TYPE_SHORT,       ltINT16,     fkFixed},
  {MYSQL_TYPE_YEAR,        ltINT16,     fkFixed},
  {MYSQL_TYPE_LONG,        ltINT32,     fkFixed},
  {MYSQL_TYPE_INT24,       ltINT32,     fkFixed},
  {MYSQL_TYPE_FLOAT,       ltSINGLE,    fkFixed},
  {MYSQL_TYPE_DOUBLE,      ltDOUBLE,    fkFixed},
  {MYSQL_TYPE_LONGLONG,    ltINT64,     fkFixed},
  {MYSQL_TYPE_TIMESTAMP,   ltTIMESTAMP, fkFixed},
  {MYSQL_TYPE_DATETIME,    ltTIMESTAMP, fkFixed},
  {MYSQL_TYPE_DATE,        ltDATE,      fkFixed},
  {MYSQL_TYPE_TIME,        ltTIME,      fkFixed},
  {MYSQL_TYPE_BIT,         ltVARBYTES,  fkBit},
  {MYSQL_TYPE_NULL,        ltSTRING,    fkEnum},
  {MYSQL_TYPE_ENUM,        ltSTRING,    fkEnum},
  {MYSQL_TYPE_SET,         ltSTRING,    fkEnum},
  {MYSQL_TYPE_VAR_STRING,  ltSTRING,    fkString},
  {MYSQL_TYPE_STRING,      ltSTRING,    fkString},
  {MYSQL_TYPE_TINY_BLOB,   ltBLOB,      fkBlob},
  {MYSQL_TYPE_MEDIUM_BLOB, ltBLOB,      fkBlob},
  {MYSQL_TYPE_LONG_BLOB,   ltBLOB,      fkBlob},
  {MYSQL_TYPE_BLOB,        ltBLOB,      fkBlob},
};
// clang-format on

// Row numbers by logical type, from 1; 0 for none.
struct TypeIndex {
  uint8_t uRow[64];
};
constexpr TypeIndex MakeTypeIndex() {
  TypeIndex index{};
  for (size_t i = 0; i < sizeof kLogicalTypes / sizeof kLogicalTypes[0]; ++i)
    index.uRow[kLogicalTypes[i].uLogType] = static_cast<uint8_t>(i + 1);
  return index;
}
constexpr TypeIndex kTypeIndex = MakeTypeIndex();

}  // namespace

const LogicalType *LogicalTypeOf(unsigned uLogType) {
  if (uLogType >= 64 || !kTypeIndex.uRow[uLogType]) return nullptr;
  return &kLogicalTypes[kTypeIndex.uRow[uLogType] - 1];
}

const FieldType *FieldTypeOf(unsigned uPhyType) {
  for (const FieldType &type : kFieldTypes)
    if (type.uPhyType == uPhyType) return &type;
  return nullptr;
}
