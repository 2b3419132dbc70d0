// The escape stand-in: the library's two escape loops over its character-set callbacks.
#include "escape_standin.h"

#include <stddef.h>

namespace escape_standin {
namespace {

// Escapes a text for a quoted SQL literal in latin1, utf8mb4 or gbk. RealEscapeString takes the
// quoting mode from the handle's status flags and the set from its charset pointer, so both must
// be filled in before the call. Escape then walks the text and asks the set's callbacks where
// multi-byte characters lie: a whole character is copied untouched, other bytes are escaped one by
// one. The handle is only read and the table is constant, so calls share no changing state.
unsigned Utf8CharLen(unsigned c) {
  if (c < 0x80) return 1;
  if (c < 0xc2) return 0;
  if (c < 0xe0) return 2;
  if (c < 0xf0) return 3;
  if (c < 0xf8) return 4;
  return 0;
}

// Length of the valid UTF-8 sequence at start, 0 when there is none or it is one byte.
unsigned Utf8Valid(const char *start, const char *end) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(start);
  const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
  unsigned len = Utf8CharLen(*s);
  if (len < 2 || s + len > e) return 0;
  const unsigned char c = s[0];
  // XOR with 0x80 maps the tail bytes 0x80..0xBF to 0..0x3F and every other byte to 0x40 or more:
  // a quote, 0x27, gives 0xA7 and is refused.
  if (len == 2) return (s[1] ^ 0x80) < 0x40 ? 2 : 0;
  if (len == 3) {
    if (!((s[1] ^ 0x80) < 0x40 && (s[2] ^ 0x80) < 0x40 && (c >= 0xe1 || s[1] >= 0xa0))) return 0;
    return 3;
  }
  if (!((s[1] ^ 0x80) < 0x40 && (s[2] ^ 0x80) < 0x40 && (s[3] ^ 0x80) < 0x40 &&
        (c >= 0xf1 || s[1] >= 0x90) && (c <= 0xf3 || s[1] <= 0x8F)))
    return 0;
  return 4;
}

unsigned GbkCharLen(unsigned c) { return (c >= 0x81 && c <= 0xfe) ? 2 : 1; }

// 0xBF 0x5C is one character, while 0xBF 0x27 is none because 0x27 lies below the tail range.
unsigned GbkValid(const char *start, const char *end) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(start);
  if (end - start < 2) return 0;
  const bool lead = s[0] >= 0x81 && s[0] <= 0xfe;
  const bool tail = (s[1] >= 0x40 && s[1] <= 0x7e) || (s[1] >= 0x80 && s[1] <= 0xfe);
  return lead && tail ? 2 : 0;
}

const MARIADB_CHARSET_INFO kCharsets[] = {
    {8, 1, "latin1", "latin1_swedish_ci", "", 1252, "CP1252", 1, 1, nullptr, nullptr},
    {45, 1, "utf8mb4", "utf8mb4_general_ci", "", 65001, "UTF-8", 1, 4, Utf8CharLen, Utf8Valid},
    {28, 1, "gbk", "gbk_chinese_ci", "", 936, "GBK", 1, 2, GbkCharLen, GbkValid},
};

// mysql_cset_escape_slashes, or with bQuotesOnly mysql_cset_escape_quotes: the two loops of
// the library differ only in what a single byte turns into.
size_t Escape(const MARIADB_CHARSET_INFO *cset, char *newstr, const char *escapestr,
              size_t escapestr_len, bool bQuotesOnly) {
  const char *newstr_s = newstr;
  const char *newstr_e = newstr + 2 * escapestr_len;
  const char *end = escapestr + escapestr_len;
  bool overflow = false;
  for (; escapestr < end; escapestr++) {
    unsigned len = 0;
    if (cset->char_maxlen > 1 && (len = cset->mb_valid(escapestr, end))) {
      if (newstr + len > newstr_e) {
        overflow = true;
        break;
      }
      while (len--) *newstr++ = *escapestr++;
      // The copy already stands on the next character, so this undoes the loop's own step.
      escapestr--;
      continue;
    }
    char lead = 0;  // the byte put before this one, 0 for none
    char esc = *escapestr;
    if (bQuotesOnly) {
      if (esc == '\'') lead = '\'';
    } else if (cset->char_maxlen > 1 &&
               cset->mb_charlen(static_cast<unsigned char>(*escapestr)) > 1) {
      // A lead byte without a valid character gets its own backslash: in gbk 0xBF 0x27 becomes 5C
      // BF 5C 27. Otherwise 0xBF would pair with the backslash written for the quote.
      lead = '\\';
    } else {
      switch (*escapestr) {
        case 0: esc = '0'; break;
        case '\n': esc = 'n'; break;
        case '\r': esc = 'r'; break;
        case '\032': esc = 'Z'; break;
      }
      if (esc != *escapestr || esc == '\\' || esc == '\'' || esc == '"') lead = '\\';
    }
    // The limit leaves out the terminator, so the caller's buffer needs twice the length plus one.
    if (newstr + (lead ? 2 : 1) > newstr_e) {
      overflow = true;
      break;
    }
    if (lead) *newstr++ = lead;
    *newstr++ = esc;
  }
  *newstr = '\0';
  return overflow ? static_cast<size_t>(~0) : static_cast<size_t>(newstr - newstr_s);
}

}  // namespace

const MARIADB_CHARSET_INFO *Charset(unsigned index) {
  // The modulo keeps any index inside the table: 3 gives latin1 again.
  return &kCharsets[index % (sizeof kCharsets / sizeof kCharsets[0])];
}

unsigned long STDCALL RealEscapeString(MYSQL *mysql, char *to, const char *from,
                                       unsigned long length) {
  const bool bQuotesOnly = (mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
  return static_cast<unsigned long>(Escape(mysql->charset, to, from, length, bQuotesOnly));
}

}  // namespace escape_standin
