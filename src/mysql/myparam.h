// Parameters of the MySQL command: the record of one bound value, and the pure text functions
// that turn values into SQL literals and find the markers of a statement as the server reads it.
// Depends on zel/zeltypes.h, the framework's CommonParameter and the C library; no client call.
//
// Field prefixes: u unsigned, ul 32-bit unsigned length, i signed, l 32-bit signed, b 32-bit
// flag, e enumeration, p pointer, sz array of texts, psz narrow text.
#ifndef ZEL_MYSQL_MYPARAM_H
#define ZEL_MYSQL_MYPARAM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ZELParams.h"
#include "zel/zeltypes.h"

// How a value's literal opens, before its quote.
enum : uint8_t {
  litPLAIN = 0,  // '...'
  litUTF8 = 1,   // _utf8mb4'...': UTF-8 text on a connection whose texts are not UTF-8
};

// One statement parameter. pData holds the value in the form it is sent in (narrow text with a
// terminator, or raw bytes for the blob types); after a procedure call, an output value read back.
struct Parameter : public CommonParameter {
  uint16_t uParamNumber = 0;  // always 0
  char *szName[64] = {};      // never set
  STMTParamType eParamType = paramUNKNOWN;
  uint16_t uPhyType = 0;  // enum_field_types chosen for the value; decides the read-back
  uint16_t uSubType = 0;
  int32_t lPrecision = 0;
  int32_t lScale = 0;
  uint32_t ulLength = 0;  // bytes of the value in pData, terminator not counted
  int16_t iInd = 0;       // -1 SQL NULL, 0 otherwise
  BOOL32 bUsed = 0;       // set since the records were made or last cleared
  // Beyond the fields above, what this layer adds:
  uint16_t uLogType = 0;        // lt* the value was set with (ltBCD read back as a decimal)
  uint8_t uLiteral = litPLAIN;  // lit*: how the value's literal opens
  // On the binary path a fixed-size value is kept as the caller gave it, uNativeLength bytes,
  // and bound from there; its text is written into pData only when something reads it
  // (MYSQLCommand::writeParamText). 0: pData holds the value.
  uint8_t uNativeLength = 0;
  alignas(8) unsigned char aNative[sizeof(SQLLTIMESTAMP)] = {};
};

// A value of type T from a buffer of the caller's, which need not be aligned for T.
template <typename T>
T Read(const void *pData) {
  T value;
  memcpy(&value, pData, sizeof value);
  return value;
}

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
// BcdToString(FMTBcd*, char*, short, short) is declared in mysqlobj.h.

// ---- Markers ------------------------------------------------------------------------------

// What the server's reading of a statement depends on.
struct MarkerRules {
  bool bNoBackslashEscapes = false;  // the server's NO_BACKSLASH_ESCAPES mode
  // "/*M! */" is executed, "/*!" takes 5 or 6 version digits and skips 50700..99999 (MySQL 5.7
  // on) like a comment.
  bool bMariaDB = true;
  // "..." read as a quoted name, without backslash escapes: the ANSI_QUOTES mode, which the
  // connection does not report.
  bool bAnsiQuotes = false;
  uint32_t uServerVersion = 0;  // a "/*!NNNNN" comment above it is skipped like a comment
  // Length of the valid multi-byte character at start (0 when none); null for single-byte sets.
  unsigned int (*pfMbValid)(const char *start, const char *end) = nullptr;
  // Bytes from 0x80 on that the character set counts as blank or control (they make "--" a
  // comment); null for none.
  const char *pszHighBlanks = nullptr;
};

// The bytes from 0x80 on that make "--" a comment in the named character set, as the server's
// character tables class them; null for a set with none or one not known.
const char *HighBlanksOf(const char *pszCharset);

// Finds the "?" markers of a statement that lie outside quoted texts, quoted names and comments,
// with the tokenizing rules of the server: '...' and "..." with backslash escapes (unless the
// server's mode turns them off) and doubled quotes, `...` with doubled backticks, "#" and "-- "
// to the end of the line, "/* */"; "/*! */" (and "/*M! */" on MariaDB) hold statement text.
class MarkerScanner {
 public:
  MarkerScanner(const char *pszText, size_t uLen, const MarkerRules &rules);
  // Offset of the next marker, or the text's length when none is left.
  size_t next();
  // Whether a "..." read so far held a backslash taken as an escape: only then can the text
  // read differently under ANSI_QUOTES.
  bool backslashInDoubleQuotes() const { return bBackslashInDoubleQuotes_; }

 private:
  size_t skipQuoted(size_t uPos, char cQuote, bool bEscapes);
  size_t skipComment(size_t uPos, int iNesting) const;
  size_t skipLine(size_t uPos) const;
  size_t charLength(size_t uPos) const;
  bool endsDashes(size_t uPos) const;

  const char *psz_;
  size_t uLen_;
  size_t uPos_ = 0;
  bool bInCode_ = false;  // inside an executed "/*! */"
  bool bBackslashInDoubleQuotes_ = false;
  MarkerRules rules_;
};

// Whether the text has its markers at the same places when "..." is read as a quoted name
// (ANSI_QUOTES) as when it is read as text.
bool MarkersIgnoreAnsiQuotes(const char *pszText, size_t uLen, const MarkerRules &rules);

#endif
