// Wide text conversions, UTF-16 string functions and the scoped conversion buffers.
#include "wideutils.h"

#include <stdlib.h>
#include <string.h>

#include "platform.h"

namespace {

// The two-call protocol: learn the size (terminator included), then fill a buffer of exactly it.
unsigned short *toWide(uint32_t codePage, const char *pszText) {
  if (pszText == nullptr) return nullptr;
  // Length -1 counts the terminator, so an empty text gives 1 and 0 can only mean failure. Flags 0
  // replace ill-formed UTF-8 instead of failing.
  int32_t n = MultiByteToWideChar(codePage, 0, pszText, -1, nullptr, 0);
  if (n == 0) return nullptr;
  auto *p = static_cast<unsigned short *>(malloc(size_t(n) * sizeof(unsigned short)));
  if (p == nullptr) return nullptr;
  MultiByteToWideChar(codePage, 0, pszText, -1, p, n);
  return p;
}

char *toNarrow(uint32_t codePage, const unsigned short *pwzText) {
  if (pwzText == nullptr) return nullptr;
  // The last two arguments must be null, since the UTF-8 conversion refuses them; with CP_ACP a
  // unit that has no byte becomes a question mark.
  int32_t n = WideCharToMultiByte(codePage, 0, pwzText, -1, nullptr, 0, nullptr, nullptr);
  if (n == 0) return nullptr;
  auto *p = static_cast<char *>(malloc(size_t(n)));
  if (p == nullptr) return nullptr;
  WideCharToMultiByte(codePage, 0, pwzText, -1, p, n, nullptr, nullptr);
  return p;
}

// What toupper does in the "C" locale, defined for every 16-bit unit.
inline unsigned short foldAscii(unsigned short u) {
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned short>(u - ('a' - 'A')) : u;
}

}  // namespace

// The result of these four conversions is malloc memory that the caller releases with free(); it
// is null for a null text or when allocation fails.
unsigned short *PCharToPWChar(const char *pszText) { return toWide(CP_ACP, pszText); }
char *PWCharToPChar(const unsigned short *pwzText) { return toNarrow(CP_ACP, pwzText); }
unsigned short *PUTF8ToPWChar(const char *pszText) { return toWide(CP_UTF8, pszText); }
char *PWCharToPUTF8(const unsigned short *pwzText) { return toNarrow(CP_UTF8, pwzText); }

int32_t WCHARLen(const unsigned short *pwz) {
  if (pwz == nullptr) return 0;
  const unsigned short *p = pwz;
  while (*p != 0) ++p;
  return static_cast<int32_t>(p - pwz);
}

// Tells only equal (0) from different (1), not which text sorts first. A null argument also gives
// 0.
int WCHARCmp(const unsigned short *a, const unsigned short *b) {
  if (a == nullptr || b == nullptr) return 0;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a != *b;
}

// Folds only a to z, so accented letters that differ in case compare as different. A shorter b
// stops the loop too, because its terminator differs from the unit in a.
int WCHARCmpi(const unsigned short *a, const unsigned short *b) {
  if (a == nullptr || b == nullptr) return 0;
  while (*a != 0 && foldAscii(*a) == foldAscii(*b)) ++a, ++b;
  return foldAscii(*a) != foldAscii(*b);
}

// Reads an optional sign and then digits up to the first other unit: "-12x" gives -12, and a text
// without digits gives 0. Leading blanks are not skipped. Large values wrap modulo 2^32, so
// "4294967297" gives 1.
int32_t WCHARToInt(const unsigned short *pwz) {
  if (pwz == nullptr) return 0;
  bool negative = false;
  if (*pwz == '-' || *pwz == '+') negative = *pwz++ == '-';
  uint32_t value = 0;  // unsigned: the accumulation wraps by design
  for (; *pwz >= '0' && *pwz <= '9'; ++pwz) value = value * 10u + (*pwz - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t WCHARPos(const unsigned short *pwzText, const unsigned short *pwzPattern) {
  if (pwzText == nullptr || pwzPattern == nullptr) return 0;
  // p is the 1-based position in the text, s the position where the current run of matches began
  // and m its length, so pat -= m returns to the pattern's start. "ab" in "cab" gives 2; an empty
  // pattern gives 0.
  int32_t p = 1, s = 0, m = 0;
  const unsigned short *pat = pwzPattern;
  for (; *pwzText != 0 && *pat != 0; ++pwzText, ++p) {
    if (*pwzText == *pat) {
      if (s == 0) s = p;
      ++pat;
      ++m;
    } else {
      pat -= m;
      m = 0;
      s = 0;
    }
  }
  return *pat != 0 ? 0 : s;
}

unsigned short *IntToPWCHAR(int64_t iValue) {
  unsigned short digits[20];  // 19 digits of the largest magnitude, and one spare
  int n = 0;
  const int sign = iValue < 0 ? 1 : 0;
  int64_t v = iValue;
  do {
    // v keeps its sign and each remainder is made positive instead, because the smallest int64_t
    // has no positive counterpart. -120 yields the digits 0, 2, 1, which are reversed below behind
    // the minus sign. The loop body runs once even for 0.
    int64_t r = v % 10;
    digits[n++] = static_cast<unsigned short>('0' + (r < 0 ? -r : r));
    v /= 10;
  } while (v != 0);
  auto *p = static_cast<unsigned short *>(malloc(size_t(n + sign + 1) * sizeof(unsigned short)));
  if (p == nullptr) return nullptr;
  p[n + sign] = 0;
  if (sign) p[0] = '-';
  for (int i = 0; i < n; ++i) p[sign + i] = digits[n - 1 - i];
  return p;
}

// iMax counts units, not bytes. No terminator is written, so the caller must provide one where it
// needs it. The destination stays untouched if the conversion fails.
void CopyMessage(unsigned short *pwzDest, const char *pszSource, int32_t iMax) {
  if (pwzDest == nullptr || pszSource == nullptr) return;
  unsigned short *conv = PCharToPWChar(pszSource);
  if (conv == nullptr) return;
  int32_t n = WCHARLen(conv);
  if (n > iMax) n = iMax;
  // A negative maximum copies nothing; the 16-bit cut only ever shortens the copy.
  if (n > 0) memcpy(pwzDest, conv, size_t(static_cast<uint16_t>(n)) * sizeof(unsigned short));
  free(conv);
}

// The loop condition copies the terminator as well, so pwzDest needs room for it. Neither pointer
// may be null.
unsigned short *WCHARCpy(unsigned short *pwzDest, const unsigned short *pwzSource) {
  unsigned short *d = pwzDest;
  while ((*d++ = *pwzSource++) != 0) {
  }
  return pwzDest;
}

// Writes exactly n units, filling up with zeros after a shorter source. A source of n or more
// units leaves no terminator: "abcd" with n 3 gives a, b, c.
unsigned short *WCHARNcpy(unsigned short *pwzDest, const unsigned short *pwzSource, uint64_t n) {
  uint64_t i = 0;
  for (; i < n && pwzSource[i] != 0; ++i) pwzDest[i] = pwzSource[i];
  for (; i < n; ++i) pwzDest[i] = 0;
  return pwzDest;
}

unsigned short *WCHARCat(unsigned short *pwzDest, const unsigned short *pwzSource) {
  WCHARCpy(pwzDest + WCHARLen(pwzDest), pwzSource);
  return pwzDest;
}

// Adds a terminator after the at most n copied units, so pwzDest needs room for its present length
// plus n plus 1.
unsigned short *WCHARNcat(unsigned short *pwzDest, const unsigned short *pwzSource, uint64_t n) {
  unsigned short *d = pwzDest + WCHARLen(pwzDest);
  for (uint64_t i = 0; i < n && pwzSource[i] != 0; ++i) *d++ = pwzSource[i];
  *d = 0;
  return pwzDest;
}

const unsigned short *WCHARChr(const unsigned short *pwz, unsigned short c) {
  for (;; ++pwz) {
    // Tested before the end check, so searching for 0 finds the terminator.
    if (*pwz == c) return pwz;
    if (*pwz == 0) return nullptr;
  }
}

unsigned short *WCHARChr(unsigned short *pwz, unsigned short c) {
  // The cast to const selects the overload above; without it this function would call itself
  // endlessly.
  return const_cast<unsigned short *>(WCHARChr(static_cast<const unsigned short *>(pwz), c));
}

WideBuffer::WideBuffer(const char *pszText) : Data(PCharToPWChar(pszText)) {}

WideBuffer::WideBuffer(char c) : Data(nullptr) {
  // The conversion reads up to a terminator, so the single character needs one behind it.
  const char text[2] = {c, '\0'};
  Data = PCharToPWChar(text);
}

// Data comes from malloc or is null, and free() accepts both.
WideBuffer::~WideBuffer() { free(Data); }

AnsiBuffer::AnsiBuffer(const unsigned short *pwzText) : Data(PWCharToPChar(pwzText)) {}

// Size 0 still gets one zero byte, so the buffer is always a valid (empty) text.
AnsiBuffer::AnsiBuffer(int size)
    : Data(size >= 0 ? static_cast<char *>(calloc(size > 0 ? size_t(size) : 1, 1)) : nullptr) {}

AnsiBuffer::~AnsiBuffer() { free(Data); }
