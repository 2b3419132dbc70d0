// The VALUES row of an INSERT or REPLACE text, found as the server tokenizes it, or not at all.
#include "mybatchtext.h"

#include <string.h>

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether the word at p (ending at a non-word character or the end) is pszWord, case ignored.
bool WordIs(const char *p, const char *end, const char *pszWord) {
  const size_t n = strlen(pszWord);
  if (size_t(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(p[i]) != pszWord[i]) return false;
  return p + n == end || !IsWordChar(p[n]);
}

const char *SkipBlanks(const char *p, const char *end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// Past the quoted text opened at p by cQuote; null when it does not close.
const char *SkipQuoted(const char *p, const char *end, char cQuote, bool bEscapes) {
  for (++p; p < end; ++p) {
    if (bEscapes && *p == '\\') {
      ++p;
      continue;
    }
    if (*p == cQuote) {
      if (p + 1 < end && p[1] == cQuote) {
        ++p;
        continue;
      }
      return p + 1;
    }
  }
  return nullptr;
}

}  // namespace

bool FindValuesRow(const char *pszText, size_t uLen, const MarkerRules &rules, size_t uMarkers,
                   ValuesRow *pRow) {
  const char *const begin = pszText, *const end = pszText + uLen;
  for (const char *p = begin; p < end; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80 || *p == 0) return false;
  const char *p = SkipBlanks(begin, end);
  if (!WordIs(p, end, "INSERT") && !WordIs(p, end, "REPLACE")) return false;

  // One pass at depth 0: the word VALUES (or VALUE) and the parenthesis after it.
  int iDepth = 0;
  const char *pRowStart = nullptr, *pRowEnd = nullptr;
  bool bAfterValues = false;
  while (p < end) {
    const char c = *p;
    if (c == '\'' || c == '"') {
      // Under ANSI_QUOTES "..." is a name, which has no escapes either way it is read here.
      p = SkipQuoted(p, end, c, !rules.bNoBackslashEscapes && !(c == '"' && rules.bAnsiQuotes));
      if (!p) return false;
      bAfterValues = false;
      continue;
    }
    if (c == '`') {
      p = SkipQuoted(p, end, '`', false);
      if (!p) return false;
      bAfterValues = false;
      continue;
    }
    if (c == '#' || c == ';' || (c == '-' && p + 1 < end && p[1] == '-') ||
        (c == '/' && p + 1 < end && p[1] == '*'))
      break;  // a comment or the statement's end: looked at below
    if (c == '(') {
      if (bAfterValues && iDepth == 0 && !pRowStart) pRowStart = p;
      bAfterValues = false;
      ++iDepth;
      ++p;
      continue;
    }
    if (c == ')') {
      if (--iDepth < 0) return false;
      ++p;
      if (iDepth == 0 && pRowStart && !pRowEnd) {
        pRowEnd = p;
        break;
      }
      continue;
    }
    if (IsWordChar(c)) {
      const char *w = p;
      while (p < end && IsWordChar(*p)) ++p;
      bAfterValues = iDepth == 0 && !pRowStart && (WordIs(w, end, "VALUES") || WordIs(w, end, "VALUE"));
      continue;
    }
    if (!IsBlank(c)) bAfterValues = false;
    ++p;
  }
  if (!pRowStart || !pRowEnd) return false;

  // The tail: nothing, one closing ";", or ON DUPLICATE KEY UPDATE with no marker, quote or
  // comment of its own (so that nothing in it is read differently once repeated rows precede it).
  const char *t = SkipBlanks(pRowEnd, end);
  if (t < end && *t != ';') {
    static const char *const kWords[] = {"ON", "DUPLICATE", "KEY", "UPDATE"};
    for (const char *pszWord : kWords) {
      if (!WordIs(t, end, pszWord)) return false;
      t = SkipBlanks(t + strlen(pszWord), end);
    }
    for (; t < end && *t != ';'; ++t) {
      if (*t == '?' || *t == '\'' || *t == '"' || *t == '`' || *t == '#' || *t == '/' ||
          (*t == '-' && t + 1 < end && t[1] == '-'))
        return false;
      // RETURNING would make the statement answer rows.
      if (IsWordChar(*t) && (t == pRowEnd || !IsWordChar(t[-1])) && WordIs(t, end, "RETURNING"))
        return false;
    }
  }
  if (t < end) {
    if (*t != ';') return false;
    t = SkipBlanks(t + 1, end);
    if (t != end) return false;
  }

  // Every marker the server would read lies inside the row, and there are as many as declared.
  MarkerScanner scanner(begin, uLen, rules);
  size_t uCount = 0;
  for (size_t uAt = scanner.next(); uAt != uLen; uAt = scanner.next()) {
    if (begin + uAt < pRowStart || begin + uAt >= pRowEnd) return false;
    ++uCount;
  }
  if (uCount != uMarkers || uCount == 0) return false;
  pRow->uRowStart = size_t(pRowStart - begin);
  pRow->uRowEnd = size_t(pRowEnd - begin);
  return true;
}
