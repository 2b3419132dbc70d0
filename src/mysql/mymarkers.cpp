// The marker scanner (mymarkers.h): a statement read the way the server tokenizes it.
#include "mymarkers.h"

#include <string.h>

const char *HighBlanksOf(const char *pszCharset) {
  // Read off the server's character tables: the bytes above 0x7F that end "--" as a blank or a
  // control character would. The multi-byte sets and the others have none.
  static const struct {
    const char *pszName;
    const char *pszBytes;
  } kSets[] = {
      {"latin1", "\xa0"},
      {"latin2", "\xa0"},
      {"latin5", "\xa0"},
      {"latin7", "\x81\x83\x88\x8a\x8c\x90\x98\x9a\x9c\x9f\xa0\xa1\xa5"},
      {"cp1250", "\x80\x81\x83\x88\x90\x98\xa0"},
      {"greek", "\xa0"},
      {"hebrew", "\xa0\xfd\xfe"},
      {"dec8", "\xa0"},
      {"armscii8", "\xa0"},
      {"geostd8", "\xa0"},
      {"cp850", "\xff"},
      {"cp852", "\xff"},
      {"cp866", "\xff"},
      {"keybcs2", "\xff"},
      {"macroman", "\x80\xcb\xe5"},
      {"hp8",
       "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95"
       "\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xa0\xb1\xb2\xf2\xf3\xf4\xf5\xff"},
  };
  if (!pszCharset) return nullptr;
  for (const auto &set : kSets)
    if (strcmp(set.pszName, pszCharset) == 0) return set.pszBytes;
  return nullptr;
}

MarkerScanner::MarkerScanner(const char *pszText, size_t uLen, const MarkerRules &rules)
    : psz_(pszText), uLen_(uLen), rules_(rules) {}

size_t MarkerScanner::charLength(size_t uPos) const {
  if (static_cast<unsigned char>(psz_[uPos]) >= 0x80 && rules_.pfMbValid) {
    const unsigned int uMb = rules_.pfMbValid(psz_ + uPos, psz_ + uLen_);
    if (uMb > 1 && uMb <= uLen_ - uPos) return uMb;
  }
  return 1;
}

// The server takes "--" as a comment only before a blank, a control character or the end.
bool MarkerScanner::endsDashes(size_t uPos) const {
  if (uPos >= uLen_) return true;
  const unsigned char c = static_cast<unsigned char>(psz_[uPos]);
  if (c <= 0x20 || c == 0x7F) return true;
  return c >= 0x80 && rules_.pszHighBlanks && strchr(rules_.pszHighBlanks, c);
}

// Past the closing quote; a multi-byte character is one unit, so its second byte never acts as
// a backslash or a quote.
size_t MarkerScanner::skipQuoted(size_t uPos, char cQuote, bool bEscapes) {
  size_t i = uPos + 1;
  while (i < uLen_) {
    const char c = psz_[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      i += charLength(i);
    } else if (bEscapes && c == '\\') {
      if (cQuote == '"') bBackslashInDoubleQuotes_ = true;
      i += 2;
    } else if (c == cQuote) {
      if (i + 1 < uLen_ && psz_[i + 1] == cQuote) {
        i += 2;
      } else {
        return i + 1;
      }
    } else {
      ++i;
    }
  }
  return uLen_;
}

// Past the "*/" that closes a comment whose text starts at uPos, read byte by byte as the server
// does; iNesting is how many inner "/*" comments it allows (one inside a skipped "/*!NNNNN").
size_t MarkerScanner::skipComment(size_t uPos, int iNesting) const {
  size_t i = uPos;
  while (i < uLen_) {
    if (iNesting > 0 && psz_[i] == '/' && i + 1 < uLen_ && psz_[i + 1] == '*') {
      i = skipComment(i + 2, iNesting - 1);
    } else if (psz_[i] == '*' && i + 1 < uLen_ && psz_[i + 1] == '/') {
      return i + 2;
    } else {
      ++i;
    }
  }
  return uLen_;
}

// To the newline (or a zero byte) that ends a line comment; it is read as ordinary text.
size_t MarkerScanner::skipLine(size_t uPos) const {
  size_t i = uPos;
  while (i < uLen_ && psz_[i] != '\n' && psz_[i] != 0) ++i;
  return i;
}

size_t MarkerScanner::next() {
  while (uPos_ < uLen_) {
    const size_t p = uPos_;
    const char c = psz_[p];
    const char cNext = p + 1 < uLen_ ? psz_[p + 1] : 0;
    switch (c) {
      case '?':
        uPos_ = p + 1;
        return p;
      case '\'':
        uPos_ = skipQuoted(p, c, !rules_.bNoBackslashEscapes);
        continue;
      case '"':
        uPos_ = skipQuoted(p, c, !rules_.bNoBackslashEscapes && !rules_.bAnsiQuotes);
        continue;
      case '`':
        uPos_ = skipQuoted(p, c, false);
        continue;
      case '#':
        uPos_ = skipLine(p);
        continue;
      case '-':
        if (cNext == '-' && endsDashes(p + 2)) {
          uPos_ = skipLine(p);
          continue;
        }
        break;
      case '*':
        if (bInCode_ && cNext == '/') {
          bInCode_ = false;
          uPos_ = p + 2;
          continue;
        }
        break;
      case '/':
        if (cNext == '*') {
          size_t q = p + 2;
          bool bCode = false, bOwnComment = false;
          if (q < uLen_ && psz_[q] == '!') {
            bCode = true;
            q += 1;
          } else if (rules_.bMariaDB && q + 1 < uLen_ && psz_[q] == 'M' && psz_[q + 1] == '!') {
            bCode = bOwnComment = true;
            q += 2;
          }
          if (!bCode) {
            uPos_ = skipComment(q, 0);
            continue;
          }
          size_t uDigits = 0;
          while (uDigits < 6 && q + uDigits < uLen_ && psz_[q + uDigits] >= '0' &&
                 psz_[q + uDigits] <= '9')
            ++uDigits;
          if (uDigits >= 5) {
            if (uDigits == 6 && !rules_.bMariaDB) uDigits = 5;
            uint32_t uVersion = 0;
            for (size_t i = 0; i < uDigits; ++i) uVersion = uVersion * 10 + (psz_[q + i] - '0');
            // MariaDB leaves the numbers of MySQL 5.7 on to MySQL, unless "/*M!" claims them.
            const bool bForMySQL =
                rules_.bMariaDB && !bOwnComment && uVersion >= 50700 && uVersion <= 99999;
            if (uVersion > rules_.uServerVersion || bForMySQL) {
              // Meant for another server: skipped unread, so its text is no statement text.
              uPos_ = skipComment(q + uDigits, 1);
              continue;
            }
            q += uDigits;
          }
          bInCode_ = true;
          uPos_ = q;
          continue;
        }
        break;
      default:
        break;
    }
    uPos_ = p + charLength(p);
  }
  return uLen_;
}

bool MarkersIgnoreAnsiQuotes(const char *pszText, size_t uLen, const MarkerRules &rules) {
  MarkerRules names = rules;
  names.bAnsiQuotes = true;
  MarkerScanner text(pszText, uLen, rules), name(pszText, uLen, names);
  for (;;) {
    const size_t uAt = text.next();
    if (name.next() != uAt) return false;
    if (uAt == uLen) return true;
  }
}
