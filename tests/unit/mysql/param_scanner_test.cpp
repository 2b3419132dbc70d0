// The marker scanner: which "?" of a statement the server would read as statement text, under
// the modes, server versions and character sets that change the server's reading.
#include <gtest/gtest.h>

#include <string>

#include "mymarkers.h"

namespace {

// GBK: a lead byte 0x81..0xFE and a second byte 0x40..0x7E or 0x80..0xFE, which can be "\" or "`".
unsigned int GbkValid(const char *start, const char *end) {
  // Must come before start[1] is read: a lead byte at the very end has no partner and counts as no
  // multi-byte character.
  if (end - start < 2) return 0;
  // Plain char may be signed, and then 0xBF would be negative and fail the range check.
  const unsigned char c0 = static_cast<unsigned char>(start[0]);
  const unsigned char c1 = static_cast<unsigned char>(start[1]);
  const bool bLead = c0 >= 0x81 && c0 <= 0xFE;
  const bool bTrail = (c1 >= 0x40 && c1 <= 0x7E) || (c1 >= 0x80 && c1 <= 0xFE);
  return bLead && bTrail ? 2 : 0;
}

// The statement with every marker the scanner finds replaced by "@".
std::string Mark(const std::string &sql, const MarkerRules &rules) {
  std::string out = sql;
  // The scanner reads sql while the marks go into out, so a replacement cannot affect the rest of
  // the scan. One byte replaces one byte, so the offsets fit both.
  MarkerScanner scanner(sql.data(), sql.size(), rules);
  // next gives the offset of the next marker, and the size of the statement once there are no
  // more.
  for (size_t uAt = scanner.next(); uAt != sql.size(); uAt = scanner.next()) {
    EXPECT_EQ(sql[uAt], '?');
    out[uAt] = '@';
  }
  EXPECT_EQ(scanner.next(), sql.size()) << "the end stays the end";
  return out;
}

// The server configurations a case can choose; Make turns each into scanner rules.
enum Rules { kMariaDB, kNoBackslash, kMySQL, kGbk, kLatin1, kOldServer, kAnsiQuotes };

// Starts from the defaults of MarkerRules and changes one aspect for each configuration. kMariaDB
// changes nothing, so the tests depend on the defaults meaning MariaDB with backslash escapes, no
// ANSI quotes and single-byte characters.
MarkerRules Make(Rules eRules) {
  MarkerRules rules;
  rules.uServerVersion = 101119;
  switch (eRules) {
    case kMariaDB:
      break;
    case kNoBackslash:
      rules.bNoBackslashEscapes = true;
      break;
    case kMySQL:
      rules.bMariaDB = false;
      // Versions are written as major * 10000 + minor * 100 + patch, so this is 8.0.36 and the
      // 101119 above is 10.11.19.
      rules.uServerVersion = 80036;
      break;
    case kGbk:
      // Without this function the scanner takes bytes one by one, and the backslash that ends a
      // GBK character would escape the quote after it.
      rules.pfMbValid = &GbkValid;
      break;
    case kLatin1:
      rules.pszHighBlanks = HighBlanksOf("latin1");
      break;
    case kOldServer:
      rules.uServerVersion = 50131;
      break;
    case kAnsiQuotes:
      rules.bAnsiQuotes = true;
      break;
  }
  return rules;
}

// A ? counts only outside texts, quoted names and comments. Two dashes open a comment only before
// a blank or control character or at the end, so in "1--?" they are two minus signs and the ? is a
// marker. An unterminated text or comment runs to the end and hides what follows.
TEST(ParamScanner, FindsOnlyMarkersTheServerReadsAsStatementText) {
  struct Case {
    const char *name;
    Rules eRules;
    std::string sql;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", kMariaDB, "SELECT ?, ?", "SELECT @, @"},
      {"adjacent", kMariaDB, "??", "@@"},
      {"empty", kMariaDB, "", ""},
      {"quoted marker", kMariaDB, "SELECT '?' , ?", "SELECT '?' , @"},
      {"double quotes and backticks", kMariaDB, "SELECT \"?\", `?`, ?", "SELECT \"?\", `?`, @"},
      {"escaped quote", kMariaDB, "SELECT 'a\\'?', ?", "SELECT 'a\\'?', @"},
      {"escaped backslash", kMariaDB, "SELECT 'a\\\\', ?", "SELECT 'a\\\\', @"},
      {"escaped quote in double quotes", kMariaDB, "SELECT \"a\\\"?\", ?", "SELECT \"a\\\"?\", @"},
      {"backslash with escapes", kMariaDB, "SELECT 'a\\', ?, '?'", "SELECT 'a\\', ?, '@'"},
      {"backslash without escapes", kNoBackslash, "SELECT 'a\\', ?, '?'", "SELECT 'a\\', @, '?'"},
      {"doubled quote", kMariaDB, "SELECT 'it''s ?', ?", "SELECT 'it''s ?', @"},
      {"doubled double quote", kNoBackslash, "SELECT \"a\"\"?\", ?", "SELECT \"a\"\"?\", @"},
      {"backtick has no escapes", kMariaDB, "SELECT `a\\`, ?", "SELECT `a\\`, @"},
      {"double-quoted name has no escapes", kAnsiQuotes, "SELECT \"a\\\", ?, \"?\"",
       "SELECT \"a\\\", @, \"?\""},
      {"doubled quote in a name", kAnsiQuotes, "SELECT \"a\"\"?\", ?", "SELECT \"a\"\"?\", @"},
      {"single quotes keep escapes under ANSI_QUOTES", kAnsiQuotes, "SELECT 'a\\'?', ?",
       "SELECT 'a\\'?', @"},
      {"doubled backtick", kMariaDB, "SELECT `a``?`, ?", "SELECT `a``?`, @"},
      {"unterminated text", kMariaDB, "SELECT 'abc ?", "SELECT 'abc ?"},
      {"user variable name", kMariaDB, "SELECT @'a\\'?', ?", "SELECT @'a\\'?', @"},
      {"hash comment", kMariaDB, "SELECT 1 # ?\n, ?", "SELECT 1 # ?\n, @"},
      {"dash comment", kMariaDB, "SELECT 1 -- ?\n, ?", "SELECT 1 -- ?\n, @"},
      {"dash comment before a tab", kMariaDB, "SELECT 1 --\t?\n, ?", "SELECT 1 --\t?\n, @"},
      {"dash comment before DEL", kMariaDB, "SELECT 1 --\x7f?\n, ?", "SELECT 1 --\x7f?\n, @"},
      {"dashes before a marker", kMariaDB, "SELECT 1--?", "SELECT 1--@"},
      {"dashes at the end", kMariaDB, "SELECT ? --", "SELECT @ --"},
      {"comment hides a quote", kMariaDB, "SELECT 1 -- don't\n, ?", "SELECT 1 -- don't\n, @"},
      {"latin1 no-break space ends dashes", kLatin1, "SELECT 1 --\xa0?\n, ?",
       "SELECT 1 --\xa0?\n, @"},
      {"no-break space elsewhere", kMariaDB, "SELECT 1 --\xa0?", "SELECT 1 --\xa0@"},
      {"block comment", kMariaDB, "SELECT /* ? */ ?", "SELECT /* ? */ @"},
      {"block comments do not nest", kMariaDB, "SELECT /* /* */ ?", "SELECT /* /* */ @"},
      {"star slash outside a comment", kMariaDB, "SELECT 2 */ ?", "SELECT 2 */ @"},
      {"unterminated comment", kMariaDB, "SELECT /* ?", "SELECT /* ?"},
      {"executed comment", kMariaDB, "SELECT /*! ? */ ?", "SELECT /*! @ */ @"},
      {"executed comment holds a text", kMariaDB, "SELECT /*! '*/' ? */ '?'",
       "SELECT /*! '*/' @ */ '?'"},
      {"executed comment holds a comment", kMariaDB, "SELECT /*! /* ? */ ? */ ?",
       "SELECT /*! /* ? */ @ */ @"},
      {"version reached", kMariaDB, "SELECT /*!50000 ? */ ?", "SELECT /*!50000 @ */ @"},
      {"six-digit version reached", kMariaDB, "SELECT /*!101119 ? */", "SELECT /*!101119 @ */"},
      {"version not reached", kMariaDB, "SELECT /*!101120 ? */ ?", "SELECT /*!101120 ? */ @"},
      {"skipped version ends inside quotes", kMariaDB, "SELECT /*!200000 '*/ ?",
       "SELECT /*!200000 '*/ @"},
      {"skipped version allows one inner comment", kMariaDB, "SELECT /*!200000 /* ? */ ? */ ?",
       "SELECT /*!200000 /* ? */ ? */ @"},
      {"old server skips", kOldServer, "SELECT /*!50500 ? */ ?", "SELECT /*!50500 ? */ @"},
      // MariaDB skips the numbers of MySQL 5.7 and later unless the comment is its own "/*M!".
      {"last version before 5.7", kMariaDB, "SELECT /*!50699 ? */ ?", "SELECT /*!50699 @ */ @"},
      {"5.7 on MariaDB", kMariaDB, "SELECT /*!50700 ? */ ?", "SELECT /*!50700 ? */ @"},
      {"5.7 holds a text", kMariaDB, "SELECT 1 /*!50701 , '*/ , ? #' */",
       "SELECT 1 /*!50701 , '*/ , @ #' */"},
      {"5.7 allows one inner comment", kMariaDB, "SELECT /*!50701 /* ? */ ? */ ?",
       "SELECT /*!50701 /* ? */ ? */ @"},
      {"last five-digit version", kMariaDB, "SELECT /*!99999 ? */ ?", "SELECT /*!99999 ? */ @"},
      {"six digits from 10.0", kMariaDB, "SELECT /*!100000 ? */ ?", "SELECT /*!100000 @ */ @"},
      {"10.5", kMariaDB, "SELECT /*!100500 ? */ ?", "SELECT /*!100500 @ */ @"},
      {"six nines", kMariaDB, "SELECT /*!999999 ? */ ?", "SELECT /*!999999 ? */ @"},
      {"leading zero counts as a digit", kMariaDB, "SELECT /*!050701 ? */ ?",
       "SELECT /*!050701 ? */ @"},
      {"5.7 as MariaDB comment", kMariaDB, "SELECT /*M!50701 ? */ ?", "SELECT /*M!50701 @ */ @"},
      {"99999 as MariaDB comment", kMariaDB, "SELECT /*M!99999 ? */", "SELECT /*M!99999 @ */"},
      {"5.7 on MySQL", kMySQL, "SELECT /*!50701 ? */ ?", "SELECT /*!50701 @ */ @"},
      {"short number is no version", kMariaDB, "SELECT /*!1234 ? */", "SELECT /*!1234 @ */"},
      {"MariaDB comment", kMariaDB, "SELECT /*M! ? */ ?", "SELECT /*M! @ */ @"},
      {"MariaDB comment on MySQL", kMySQL, "SELECT /*M! ? */ ?", "SELECT /*M! ? */ @"},
      {"five digits on MySQL", kMySQL, "SELECT /*!100000 ? */", "SELECT /*!100000 @ */"},
      {"lower-case m", kMariaDB, "SELECT /*m! ? */ ?", "SELECT /*m! ? */ @"},
      {"hint comment", kMySQL, "SELECT /*+ ? */ ?", "SELECT /*+ ? */ @"},
      {"GBK character ending in a backslash", kGbk, "SELECT '\xbf\\' , ?", "SELECT '\xbf\\' , @"},
      {"the same bytes single-byte", kMariaDB, "SELECT '\xbf\\' , ?", "SELECT '\xbf\\' , ?"},
      {"GBK character ending in a backtick", kGbk, "SELECT \xbf` , ?", "SELECT \xbf` , @"},
      {"invalid GBK pair", kGbk, "SELECT '\xbf' , ?", "SELECT '\xbf' , @"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the whole marked statement shows both a missed marker and a wrong one, and where
    // it stands.
    EXPECT_EQ(Mark(c.sql, Make(c.eRules)), c.expected);
  }
}

// Under ANSI_QUOTES "..." is a name, where a backslash is an ordinary character. In the "marker
// moves into a text" case the escape reading ends the text at the third double quote, and the ?
// after it is a marker. The other reading ends the name at the second double quote, so the single
// quote opens a text that holds the ?. An escaped letter or backslash ends at the same quote in
// both readings, so the markers agree.
TEST(ParamScanner, DoubleQuotesWithABackslashMayReadOtherwiseUnderAnsiQuotes) {
  struct Case {
    const char *name;
    Rules eRules;
    std::string sql;
    bool backslash;  // a "..." held a backslash taken as an escape
    bool agree;      // the markers are the same in both readings
  };
  const Case cases[] = {
      {"no double quotes", kMariaDB, "SELECT 'a\\'', ?", false, true},
      {"no backslash", kMariaDB, "SELECT \"a\", ?", false, true},
      {"backslash in a backtick name", kMariaDB, "SELECT `a\\`, ?", false, true},
      {"marker moves into a text", kMariaDB, "SELECT 1 AS \"a\\\" , ' , \" , ? , '", true, false},
      {"marker appears", kMariaDB, "SELECT \"a\\\"?\", ?", true, false},
      {"escaped backslash", kMariaDB, "SELECT \"a\\\\b\", ?", true, true},
      {"escaped letter", kMariaDB, "SELECT \"a\\nb\", ?", true, true},
      {"inside an executed comment", kMariaDB, "SELECT /*! 1 AS \"a\\\" , ' , \" , ? , ' */", true,
       false},
      {"without backslash escapes", kNoBackslash, "SELECT 1 AS \"a\\\" , ' , \" , ? , '", false,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const MarkerRules rules = Make(c.eRules);
    MarkerScanner scanner(c.sql.data(), c.sql.size(), rules);
    // Scans to the end first, so that the flag covers the whole statement.
    while (scanner.next() != c.sql.size()) {
    }
    EXPECT_EQ(scanner.backslashInDoubleQuotes(), c.backslash);
    // Gets the statement and the rules afresh and does not depend on the scanner above. Without
    // backslash escapes the two readings cannot differ, so the last case agrees although its text
    // is the one that disagrees above.
    EXPECT_EQ(MarkersIgnoreAnsiQuotes(c.sql.data(), c.sql.size(), rules), c.agree);
  }
}

// The result lists, as a text, the bytes above ASCII that count as blanks after two dashes; null
// means there are none, also when no character set is known.
TEST(ParamScanner, HighBlanksComeFromTheCharacterSet) {
  ASSERT_NE(HighBlanksOf("latin1"), nullptr);
  EXPECT_STREQ(HighBlanksOf("latin1"), "\xa0");
  // In utf8mb4 and GBK the byte 0xA0 can be part of a longer character, so it must not be taken
  // for a blank by itself.
  EXPECT_EQ(HighBlanksOf("utf8mb4"), nullptr);
  EXPECT_EQ(HighBlanksOf("gbk"), nullptr);
  EXPECT_EQ(HighBlanksOf(nullptr), nullptr);
}

}  // namespace
