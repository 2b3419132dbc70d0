// Hostile values must arrive as data: quotes, backslashes, NUL bytes, comment openers, markers,
// very long texts and blobs, every byte value, and multi-byte sequences whose second byte is a
// backslash or a quote on GBK and Big5 connections. Each is stored through a prepared INSERT,
// read back through a prepared SELECT, compared byte for byte, and the statement around it is
// checked to be the one that was prepared; on the text and on the binary path.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <tuple>

#include "paramenv.h"

namespace partest {
namespace {

struct Setting {
  const char *name;
  const char *charset;
  bool noBackslash;  // the server's NO_BACKSLASH_ESCAPES mode
  bool multiByte;    // GBK or Big5
};

struct Value {
  std::string name;
  std::string bytes;
  bool text;  // sent as ltSTRING (narrow text, so no NUL) rather than ltBLOB
};

std::string AllBytes() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
  return s;
}

// Bytes that escaping must touch, over and over, with a cheap generator.
std::string Noise(size_t n, bool text) {
  static const char kHostile[] = "'\\\"?-/*#`\n\r\x1a;";
  std::string s(n, 'a');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned r = (x >> 16) & 0xFF;
    s[i] = (r & 1) ? kHostile[r % (sizeof kHostile - 1)] : text ? char('a' + r % 26) : char(r);
  }
  return s;
}

std::vector<Value> Values(const Setting &setting) {
  std::vector<Value> v = {
      {"quote", "'", true},
      {"backslash", "\\", true},
      {"double quote", "\"", true},
      {"doubled quotes", "''", true},
      {"escaped quote", "\\'", true},
      {"tautology", "' OR '1'='1", true},
      {"second statement", "'); DELETE FROM par_inj_guard; -- ", true},
      {"dash comment", "-- ", true},
      {"comment open", "/*", true},
      {"comment close", "*/", true},
      {"executed comment", "/*! 1 */", true},
      {"hash", "#", true},
      {"marker", "?", true},
      {"quoted marker", "' ? '", true},
      {"backtick", "`", true},
      {"control bytes", "\n\r\t\x1a", true},
      {"backslashes and quotes", "\\\\'\\", true},
      {"NUL bytes", std::string("\0\0'\0\\", 5), false},
      {"every byte value", AllBytes(), false},
      {"1 MB of text", Noise(1 << 20, true), true},
  };
  if (!setting.multiByte && !setting.noBackslash)
    v.push_back({"16 MB blob", Noise(16 << 20, false), false});
  if (setting.multiByte) {
    // 0xbf27 is no GBK character, 0xbf5c and 0xa45c (Big5) are: a backslash or quote after a
    // lead byte must neither hide nor be hidden.
    const char *const sequences[] = {
        "\xbf\x27 OR 1=1 -- ", "\xbf\x5c", "\xbf\x5c\x27",  "\xbf",
        "\xa4\x5c'",           "\xa4\x5c", "\xa1\x5c\x5c'", "\xbf\x27\xbf\x27"};
    for (const char *s : sequences) {
      v.push_back({std::string("text ") + s, s, true});
      v.push_back({std::string("bytes ") + s, s, false});
    }
  }
  return v;
}

void PrintTo(const Setting &setting, std::ostream *os) { *os << setting.name; }

using objenv::Path;

class ParamInject : public ::testing::TestWithParam<std::tuple<Setting, Path>> {
 protected:
  const Setting &S() const { return std::get<0>(GetParam()); }
  Path P() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    ASSERT_EQ(conn.Connect(S().charset), 0);
    ASSERT_EQ(conn.UsePath(P()), 0);
    Command cmd(conn.p);
    if (S().noBackslash) {
      cmd.Ok("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    }
    cmd.Ok("CREATE TEMPORARY TABLE par_inj (k INT PRIMARY KEY, v LONGBLOB)");
    cmd.Ok("CREATE TEMPORARY TABLE par_inj_guard (x INT)");
    cmd.Ok("INSERT INTO par_inj_guard VALUES (1)");
  }
  int64_t Count(const std::string &table) {
    Command cmd(conn.p);
    Cursor cur;
    EXPECT_EQ(cmd.Run("SELECT COUNT(*) FROM " + table, &cur), 0);
    int64_t n = -1;
    BOOL isNull = 1;
    if (cur.p && cur.p->next() == 0) cur.p->getInt64(1, &n, &isNull);
    return n;
  }
  Connection conn;
};

TEST_P(ParamInject, HostileValuesArriveAsData) {
  const std::vector<Value> values = Values(S());
  // On a Unicode connection narrow text is taken as ANSI and sent as UTF-8: keep it ASCII there.
  const bool bUnicode = strcmp(S().charset, "utf8") == 0;
  Command insert(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO par_inj (k, v) VALUES (?, ?)", 2), 0);
  Command select(conn.p);
  ASSERT_EQ(select.Prepare("SELECT v, LENGTH(v) FROM par_inj WHERE k = ?", 1), 0);
  int32_t k = 0;
  for (const Value &value : values) {
    if (bUnicode && value.text) {
      bool ascii = true;
      for (char c : value.bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (!ascii) continue;
    }
    SCOPED_TRACE(value.name);
    ++k;
    ASSERT_EQ(insert.SetInt(1, k), 0);
    if (value.text) {
      ASSERT_EQ(insert.SetText(2, value.bytes), 0);
    } else {
      ASSERT_EQ(insert.SetBytes(2, value.bytes), 0);
    }
    TraceLog log;
    log.Install(conn.p);
    ASSERT_EQ(insert.Execute(), 0) << insert.Error();
    log.Remove(conn.p);
    int32_t rows = 0;
    EXPECT_EQ(insert.p->getRowsAffected(&rows), 0);
    EXPECT_EQ(rows, 1);
    ASSERT_EQ(log.Statements().size(), 1u);
    const std::string sent = log.Statements()[0];
    if (P() == Path::kBinary) {
      // Nothing of the value is in the statement: it went bound, as bytes.
      EXPECT_EQ(sent, "INSERT INTO par_inj (k, v) VALUES (?, ?)");
      EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), kStmtExecute), 1);
      EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), kEscape), 0);
    }
    const std::string head = "INSERT INTO par_inj (k, v) VALUES ('" + std::to_string(k) + "', '";
    if (P() == Path::kText) {
      EXPECT_EQ(sent.compare(0, head.size(), head), 0) << sent.substr(0, 80);
    }
    // The trace holds the whole statement when it is short and, where quotes are doubled
    // instead of escaped, free of the NUL bytes that end a narrow text.
    const bool bWhole = value.bytes.size() < 4000 &&
                        (!S().noBackslash || value.bytes.find('\0') == std::string::npos);
    if (bWhole && P() == Path::kText) {
      EXPECT_EQ(sent.substr(sent.size() - 2), "')");
    }

    ASSERT_EQ(select.SetInt(1, k), 0);
    Cursor cur;
    ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
    ASSERT_NE(cur.p, nullptr);
    ASSERT_EQ(cur.p->next(), 0);
    const std::string back = Bytes(cur.p, 1);
    EXPECT_EQ(back.size(), value.bytes.size());
    EXPECT_TRUE(back == value.bytes) << "the value changed on its way";
    EXPECT_EQ(Bytes(cur.p, 2), std::to_string(value.bytes.size()));
    EXPECT_EQ(cur.p->next(), 10);
  }
  EXPECT_EQ(Count("par_inj"), k);
  EXPECT_EQ(Count("par_inj_guard"), 1);
}

// Statements whose markers the server reads otherwise than a plain scan would: the value must
// neither reach statement text nor be placed where the server sees no marker.
TEST_P(ParamInject, MarkersWhereTheServerReadsThem) {
  struct Case {
    const char *name;
    const char *mode;  // added to the session's sql_mode for the case, or null
    const char *sql;
    const char *value;
    // The columns of the one row, with and without backslash escapes; empty: refused with a
    // message of the command's own, nothing sent.
    std::vector<std::string> row, rowNoBackslash;
  };
  const char kAmbiguous[] = "SELECT 1 AS \"a\\\" , ' , \" , ? , '";
  const Case cases[] = {
      // MariaDB skips a MySQL 5.7 comment, so it holds no marker.
      {"MySQL 5.7 comment", nullptr, "SELECT 1 /*!50701 , ? */", "*/ , 42 #", {"1"}, {"1"}},
      {"MariaDB comment of 5.7",
       nullptr,
       "SELECT 1 /*M!50701 , ? */",
       "*/ , 42 #",
       {"1", "*/ , 42 #"},
       {"1", "*/ , 42 #"}},
      {"MySQL 5.6 comment",
       nullptr,
       "SELECT 1 /*!50699 , ? */",
       "*/ , 42 #",
       {"1", "*/ , 42 #"},
       {"1", "*/ , 42 #"}},
      // Under ANSI_QUOTES "a\" is a name and the marker lies in a text; read as a text with
      // escapes, the marker is outside. Without escapes both readings agree.
      {"backslash ends a name", "ANSI_QUOTES", kAmbiguous, ", 42 , ", {}, {"1", " , \" , ? , "}},
      {"the same text without the mode", nullptr, kAmbiguous, ", 42 , ", {}, {"1", " , \" , ? , "}},
      {"backslash both readings agree on",
       "ANSI_QUOTES",
       "SELECT 1 AS \"a\\\\b\", ?",
       "x",
       {"1", "x"},
       {"1", "x"}},
      {"double-quoted text keeps its escapes",
       nullptr,
       "SELECT \"a\\\\b\", ?",
       "x",
       {"a\\b", "x"},
       {"a\\\\b", "x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd(conn.p);
    if (c.mode) {
      cmd.Ok("SET @par_inj_mode = @@sql_mode");
      cmd.Ok(std::string("SET SESSION sql_mode = CONCAT(@@sql_mode, ',") + c.mode + "')");
    }
    ASSERT_EQ(cmd.Prepare(c.sql, 1), 0);
    ASSERT_EQ(cmd.SetText(1, c.value), 0);
    TraceLog log;
    log.Install(conn.p);
    Cursor cur;
    const SQLResult rc = cmd.Execute(&cur);
    log.Remove(conn.p);
    const std::string error = cmd.Error();
    std::vector<std::string> got;
    if (rc == 0 && cur.p) {
      unsigned short columns = 0;
      EXPECT_EQ(cur.p->getColumnCount(&columns), 0);
      EXPECT_EQ(cur.p->next(), 0);
      for (unsigned short i = 1; i <= columns; ++i) got.push_back(Bytes(cur.p, i));
    }
    if (c.mode) cmd.Ok("SET SESSION sql_mode = @par_inj_mode");
    const std::vector<std::string> &row = S().noBackslash ? c.rowNoBackslash : c.row;
    if (row.empty()) {
      EXPECT_EQ(rc, ZEL_ERR_INVALIDPARAM);
      EXPECT_TRUE(log.Statements().empty());
      EXPECT_EQ(error,
                "A backslash inside double quotes makes the markers of the statement depend on "
                "the server's ANSI_QUOTES mode");
      continue;
    }
    ASSERT_EQ(rc, 0) << error;
    EXPECT_EQ(got, row);
  }
}

// The same setting-up, on the multi-byte connections only.
class ParamInjectMultiByte : public ParamInject {};

TEST_P(ParamInjectMultiByte, MarkersAfterMultiByteTextInTheStatement) {
  // The prepared text is ANSI: U+00BF becomes 0xbf, and 0xbf 0x5c is one GBK character, so the
  // backslash escapes nothing and the quote after it ends the text.
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT HEX('\u00bf\\'), ?", 1), 0);
  ASSERT_EQ(cmd.SetText(1, "x' OR '1'='1"), 0);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Bytes(cur.p, 1), "BF5C");
  EXPECT_EQ(Bytes(cur.p, 2), "x' OR '1'='1");
}

const Setting kSettings[] = {
    {"Latin1", "", false, false},      {"Latin1NoBackslash", "", true, false},
    {"Unicode", "utf8", false, false}, {"Utf8mb4", "utf8mb4", false, false},
    {"Gbk", "gbk", false, true},       {"GbkNoBackslash", "gbk", true, true},
    {"Big5", "big5", false, true},
};

const Setting kMultiByte[] = {kSettings[4], kSettings[5], kSettings[6]};

std::string Name(const ::testing::TestParamInfo<std::tuple<Setting, Path>> &info) {
  return std::string(std::get<0>(info.param).name) + "_" + objenv::PathName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Connections, ParamInject,
                         ::testing::Combine(::testing::ValuesIn(kSettings),
                                            ::testing::ValuesIn(objenv::kPaths)),
                         Name);
INSTANTIATE_TEST_SUITE_P(Connections, ParamInjectMultiByte,
                         ::testing::Combine(::testing::ValuesIn(kMultiByte),
                                            ::testing::ValuesIn(objenv::kPaths)),
                         Name);

}  // namespace
}  // namespace partest
