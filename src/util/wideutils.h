// Wide (UTF-16, unsigned short units) text helpers: conversions to and from ANSI and UTF-8 text,
// the UTF-16 counterparts of the C string functions, and scoped conversion buffers.
// Depends on platform.h only. Every returned new string is malloc'ed and freed by the caller.
#ifndef ZEL_UTIL_WIDEUTILS_H
#define ZEL_UTIL_WIDEUTILS_H

#include <stdint.h>

// Conversions; a null argument or text that cannot be converted yields null.
unsigned short *PCharToPWChar(const char *pszText);          // ANSI -> UTF-16
char *PWCharToPChar(const unsigned short *pwzText);          // UTF-16 -> ANSI
unsigned short *PUTF8ToPWChar(const char *pszText);          // UTF-8 -> UTF-16
char *PWCharToPUTF8(const unsigned short *pwzText);          // UTF-16 -> UTF-8

// Units before the terminator; 0 for null.
int32_t WCHARLen(const unsigned short *pwz);
// Equality tests, not orderings: 0 when equal (or either side null), 1 when different.
int WCHARCmp(const unsigned short *a, const unsigned short *b);
int WCHARCmpi(const unsigned short *a, const unsigned short *b);  // ASCII letters fold
// Optional sign, then decimal digits; wraps in 32 bits; 0 for null, empty or no digits.
int32_t WCHARToInt(const unsigned short *pwz);
// 1-based position of pattern in text, 0 when absent or empty; the scan never steps back.
int32_t WCHARPos(const unsigned short *pwzText, const unsigned short *pwzPattern);
// Decimal text of the value, new string.
unsigned short *IntToPWCHAR(int64_t iValue);
// Copies min(converted length, iMax) units of the ANSI source, without terminator.
void CopyMessage(unsigned short *pwzDest, const char *pszSource, int32_t iMax);

unsigned short *WCHARCpy(unsigned short *pwzDest, const unsigned short *pwzSource);
// Copies at most n units; zero-fills up to n; no terminator when the source is longer.
unsigned short *WCHARNcpy(unsigned short *pwzDest, const unsigned short *pwzSource, uint64_t n);
unsigned short *WCHARCat(unsigned short *pwzDest, const unsigned short *pwzSource);
// Appends at most n units and always a terminator.
unsigned short *WCHARNcat(unsigned short *pwzDest, const unsigned short *pwzSource, uint64_t n);
// First unit equal to c (the terminator for c 0), or null. pwz must not be null.
unsigned short *WCHARChr(unsigned short *pwz, unsigned short c);
const unsigned short *WCHARChr(const unsigned short *pwz, unsigned short c);

// Owns the UTF-16 conversion of an ANSI text (Data may be null) until the end of the block.
class WideBuffer {
 public:
  WideBuffer(const char *pszText);
  WideBuffer(char c);
  ~WideBuffer();
  WideBuffer(const WideBuffer &) = delete;
  WideBuffer &operator=(const WideBuffer &) = delete;
  operator unsigned short *() const { return Data; }

  unsigned short *Data;
};

// Owns the ANSI conversion of a UTF-16 text, or a zero-filled buffer of a given size.
class AnsiBuffer {
 public:
  AnsiBuffer(const unsigned short *pwzText);
  AnsiBuffer(int size);
  ~AnsiBuffer();
  AnsiBuffer(const AnsiBuffer &) = delete;
  AnsiBuffer &operator=(const AnsiBuffer &) = delete;
  operator char *() const { return Data; }
  char *c_str() const { return Data; }

  char *Data;
};

#endif
