// Which statements a batch may send as one multi-row statement, and where their VALUES row is.
#include <gtest/gtest.h>

#include <string>

#include "mybatchtext.h"

namespace {

struct Case {
  const char *pszText;
  size_t uMarkers;
  const char *pszRow;  // the row found, or null when the text must run once per set
};

TEST(BatchTextTest, FindsTheValuesRowOrRefuses) {
  const Case kCases[] = {
      {"INSERT INTO t VALUES (?, ?)", 2, "(?, ?)"},
      {"  insert into t(a, b) values(?,?)", 2, "(?,?)"},
      {"REPLACE INTO t (a) VALUE (?)", 1, "(?)"},
      {"INSERT INTO t VALUES (?, 'a(b)?', ?) ;  ", 2, "(?, 'a(b)?', ?)"},
      {"INSERT INTO t VALUES (?, \"it''s \\\" )\", `x)`)", 1, "(?, \"it''s \\\" )\", `x)`)"},
      {"INSERT INTO t VALUES (?, (SELECT MAX(id) FROM u))", 1, "(?, (SELECT MAX(id) FROM u))"},
      {"INSERT INTO t VALUES (?, ?) ON DUPLICATE KEY UPDATE b = VALUES(b)", 2, "(?, ?)"},
      {"INSERT INTO `values` (`values`) VALUES (?)", 1, "(?)"},
      {"INSERT INTO values_t VALUES (?)", 1, "(?)"},
      // Once per set: not an INSERT, markers outside the row, rows, comments, several statements.
      {"UPDATE t SET a = ? WHERE id = ?", 2, nullptr},
      {"INSERT INTO t SET a = ?", 1, nullptr},
      {"INSERT INTO t SELECT ?", 1, nullptr},
      {"INSERT INTO t VALUES (?, ?), (?, ?)", 4, nullptr},
      {"INSERT INTO t VALUES (?) ON DUPLICATE KEY UPDATE a = ?", 2, nullptr},
      {"INSERT INTO t VALUES (?) ON DUPLICATE KEY UPDATE a = 'x'", 1, nullptr},
      {"INSERT INTO t VALUES (?) RETURNING id", 1, nullptr},
      {"INSERT INTO t VALUES (?) ON DUPLICATE KEY UPDATE a = 1 RETURNING id", 1, nullptr},
      {"INSERT INTO t VALUES (?); DELETE FROM t", 1, nullptr},
      {"INSERT INTO t VALUES (?) -- note", 1, nullptr},
      {"INSERT /* hint */ INTO t VALUES (?)", 1, nullptr},
      {"INSERT INTO t VALUES (? # note\n)", 1, nullptr},
      {"INSERT INTO t VALUES ('\xc3\xa9', ?)", 1, nullptr},
      {"INSERT INTO t VALUES ('unclosed, ?)", 1, nullptr},
      {"INSERT INTO t VALUES (?, ?", 2, nullptr},
      {"INSERT INTO t VALUES (?, ?)", 3, nullptr},
      {"INSERT INTO t VALUES (1)", 0, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pszText);
    const std::string text = c.pszText;
    ValuesRow row;
    const bool bFound = FindValuesRow(text.data(), text.size(), MarkerRules(), c.uMarkers, &row);
    ASSERT_EQ(bFound, c.pszRow != nullptr);
    if (bFound) {
      EXPECT_EQ(text.substr(row.uRowStart, row.uRowEnd - row.uRowStart), c.pszRow);
    }
  }
}

TEST(BatchTextTest, QuotesFollowTheServersMode) {
  // With backslash escapes "\'" is a quote inside the text, which then never closes.
  const std::string text = "INSERT INTO t VALUES ('\\', ?)";
  ValuesRow row;
  EXPECT_FALSE(FindValuesRow(text.data(), text.size(), MarkerRules(), 1, &row));
  MarkerRules noBackslash;
  noBackslash.bNoBackslashEscapes = true;
  ASSERT_TRUE(FindValuesRow(text.data(), text.size(), noBackslash, 1, &row));
  EXPECT_EQ(text.substr(row.uRowStart, row.uRowEnd - row.uRowStart), "('\\', ?)");
}

}  // namespace
