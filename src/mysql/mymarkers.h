// The markers of a statement as the server reads it: the rules its reading depends on and the
// scanner that finds the "?" outside quoted texts, quoted names and comments. Depends on the C
// library only; no client call.
#ifndef ZEL_MYSQL_MYMARKERS_H
#define ZEL_MYSQL_MYMARKERS_H

#include <stddef.h>
#include <stdint.h>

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
