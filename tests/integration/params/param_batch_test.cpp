// Batches on the driver object interface: eCommBlockWrite declares the parameter sets of the next
// execution and setParameter's uChildPos names the set. Hostile values must arrive as data in
// every set, every type must arrive as a single execution stores it, a failing set must be named
// with the sets before it applied and none after, and a batch beyond one chunk must arrive whole;
// on the text and on the binary path.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <tuple>

#include "paramenv.h"

namespace partest {
namespace {

using objenv::Path;

// One kind of connection to test. With noBackslash the session runs under NO_BACKSLASH_ESCAPES,
// where a backslash is an ordinary character and only a doubled quote can stand for a quote inside
// a literal.
struct Setting {
  const char *name;
  const char *charset;
  bool noBackslash;
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. GBK is here because the second byte of one of its characters can be 0x5C, the
// backslash.
const Setting kSettings[] = {
    {"Latin1", "", false}, {"Latin1NoBackslash", "", true}, {"Unicode", "utf8", false},
    {"Gbk", "gbk", false}, {"GbkNoBackslash", "gbk", true},
};

// setParameter into set uSet.
SQLResult SetIn(SQLCommand *p, unsigned short n, unsigned short uSet, unsigned short type,
                const void *value, uint32_t length, BOOL bNull = 0) {
  // The set goes in as uChildPos, counted from 0, while the parameter number n counts from 1. The
  // cast is needed because the interface takes a pointer to non-const data.
  return p->setParameter(n, uSet, paramIN, type, 0, 0, 0, length, const_cast<void *>(value),
                         bNull);
}
// The address passed is that of this function's own copy of v, which is gone on return. The tests
// therefore count on the driver having taken the value by then.
SQLResult SetInt(SQLCommand *p, unsigned short n, unsigned short uSet, int32_t v) {
  return SetIn(p, n, uSet, ltINT32, &v, sizeof v);
}
SQLResult SetText(SQLCommand *p, unsigned short n, unsigned short uSet, const std::string &s) {
  // The length of a string parameter includes its terminator, unlike that of a BLOB, which is the
  // bare byte count.
  return SetIn(p, n, uSet, ltSTRING, s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

// The option that declares the number of sets before an execution tells, after it, how many were
// carried out. The -1 shows up if the driver writes nothing.
LONGP SetsDone(SQLCommand *p) {
  LONGP done = -1;
  short len = 0;
  EXPECT_EQ(p->getOption(eCommBlockWrite, &done, sizeof done, &len), 0);
  return done;
}

int32_t Rows(SQLCommand *p) {
  // A value no execution reports, so an output left unwritten cannot pass for a real count.
  int32_t rows = -7;
  EXPECT_EQ(p->getRowsAffected(&rows), 0);
  return rows;
}

// Runs each test for every pairing of a setting with a parameter path, on a fresh connection.
class ParamBatch : public ::testing::TestWithParam<std::tuple<Setting, Path>> {
 protected:
  const Setting &S() const { return std::get<0>(GetParam()); }
  Path P() const { return std::get<1>(GetParam()); }
  void SetUp() override {
    ASSERT_EQ(conn.Connect(S().charset), 0);
    ASSERT_EQ(conn.UsePath(P()), 0);
    Command cmd(conn.p);
    // The mode is appended to the session's present sql_mode, so the server's other modes, strict
    // ones included, stay in force.
    if (S().noBackslash) cmd.Ok("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    // Temporary tables belong to this connection alone, so parallel runs can use the same names.
    // Column v keeps raw bytes whatever the character set, while t goes through text conversion.
    cmd.Ok("CREATE TEMPORARY TABLE par_bat (k INT PRIMARY KEY, v LONGBLOB, t VARCHAR(200))");
    cmd.Ok("CREATE TEMPORARY TABLE par_bat_guard (x INT)");
    // The single row here is bait: a value that got out of its literal and ran the DELETE would
    // remove it.
    cmd.Ok("INSERT INTO par_bat_guard VALUES (1)");
  }
  // Gives the first column of the first row as a number, or -1 if the query returned no row.
  int64_t Number(const std::string &sql) {
    Command cmd(conn.p);
    Cursor cur;
    EXPECT_EQ(cmd.Run(sql, &cur), 0) << cmd.Error();
    int64_t n = -1;
    BOOL isNull = 1;
    if (cur.p && cur.p->next() == 0) cur.p->getInt64(1, &n, &isNull);
    return n;
  }
  Connection conn;
};

TEST_P(ParamBatch, HostileValuesArriveAsDataInEverySet) {
  // Each value means something to an SQL parser outside a literal: quotes, escapes, comment marks,
  // placeholders. The last would add a row with key 99 if its text were spliced in unquoted.
  std::vector<std::string> values = {
      "'", "\\", "\"", "''", "\\'", "' OR '1'='1", "'); DELETE FROM par_bat_guard; -- ", "-- ",
      "/*", "*/", "/*! 1 */", "#", "?", "' ? '", "`", "\n\r\t\x1a", "\\\\'\\", "),(99, 'x', 'y'",
  };
  // In GBK the byte 0xBF starts a two-byte character. Escaping 0xBF 0x27 byte by byte gives 0xBF
  // 0x5C 0x27, where the first two bytes form one character and the quote is left to end the
  // literal. The escaping must go by characters, not bytes.
  if (S().charset == std::string("gbk")) {
    for (const char *s : {"\xbf\x27 OR 1=1 -- ", "\xbf\x5c", "\xbf\x5c\x27", "\xbf", "\xbf\x27\xbf\x27"})
      values.push_back(s);
  }
  Command insert(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO par_bat (k, v, t) VALUES (?, ?, ?)", 3), 0);
  const unsigned short uSets = static_cast<unsigned short>(values.size());
  // The number of sets has to be declared before the values, since a set position beyond it is
  // refused.
  ASSERT_EQ(insert.p->setOption(eCommBlockWrite, uSets), 0);
  for (unsigned short i = 0; i < uSets; ++i) {
    // Set i gets the key i + 1; the reading loop below relies on the same mapping to find each
    // value again.
    ASSERT_EQ(SetInt(insert.p, 1, i, i + 1), 0);
    ASSERT_EQ(SetIn(insert.p, 2, i, ltBLOB, values[i].data(), static_cast<uint32_t>(values[i].size())), 0);
    // Text beyond ASCII: taken as ANSI on a Unicode connection, and no GBK character at all
    // for some of the sequences; the column gets it only as bytes.
    const bool ascii = std::all_of(values[i].begin(), values[i].end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ASSERT_EQ(SetText(insert.p, 3, i, ascii ? values[i] : std::string("x")), 0);
  }
  TraceLog log;
  // Installed only around the execution, so the log holds neither the preparation nor the queries
  // that check the result.
  log.Install(conn.p);
  ASSERT_EQ(insert.Execute(), 0) << insert.Error();
  log.Remove(conn.p);
  EXPECT_EQ(Rows(insert.p), uSets);
  EXPECT_EQ(SetsDone(insert.p), uSets);
  // One round trip for the rows: a multi-row statement, or one bulk execution (beside the
  // batch's own questions and its transaction steps).
  std::vector<std::string> sent;
  // Keeps what names the table and leaves out transaction steps and the like, whose number is not
  // the point here.
  for (const std::string &statement : log.Statements())
    if (statement.find("par_bat") != std::string::npos) sent.push_back(statement);
  ASSERT_EQ(sent.size(), 1u);
  if (P() == Path::kText) {
    // The end of row 1 and the start of row 2 within one statement. On this path the integer key
    // is sent as a quoted literal too.
    EXPECT_NE(sent[0].find("'),('2', '"), std::string::npos) << "one statement of many rows";
    // The 44 characters reach up to the opening quote of the first value, so the check does not
    // depend on how that value is escaped.
    EXPECT_EQ(sent[0].compare(0, 44, "INSERT INTO par_bat (k, v, t) VALUES ('1', '"), 0) << sent[0].substr(0, 60);
  } else {
    // The logged text keeps its placeholders and a single row of them; no value is part of it.
    EXPECT_EQ(sent[0], "INSERT INTO par_bat (k, v, t) VALUES (?, ?, ?)");
  }

  Command select(conn.p);
  ASSERT_EQ(select.Prepare("SELECT v, t FROM par_bat WHERE k = ?", 1), 0);
  for (unsigned short i = 0; i < uSets; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(select.SetInt(1, i + 1), 0);
    Cursor cur;
    ASSERT_EQ(select.Execute(&cur), 0) << select.Error();
    ASSERT_EQ(cur.p->next(), 0);
    EXPECT_TRUE(Bytes(cur.p, 1) == values[i]) << "the value changed on its way";
    const bool ascii = std::all_of(values[i].begin(), values[i].end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      EXPECT_TRUE(Bytes(cur.p, 2) == values[i]);
    }
  }
  // As many rows as sets means that no value added or swallowed a row, and the guard row shows
  // that no second statement ran.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat"), uSets);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat_guard"), 1);
}

// Every type in a batch, NULLs among them, arrives as a single execution of each set stores it.
TEST_P(ParamBatch, EveryTypeArrivesAsSingleExecutionsStoreIt) {
  Command cmd(conn.p);
  const std::string columns =
      "(k INT PRIMARY KEY, i8 TINYINT, i16 SMALLINT, i32 INT, i64 BIGINT, b BOOL, f FLOAT, "
      "d DOUBLE, n DECIMAL(12,3), dt DATE, tm TIME, ts DATETIME, s VARCHAR(40), w VARCHAR(40), "
      "vb VARBINARY(10), bl BLOB)";
  cmd.Ok("CREATE TEMPORARY TABLE par_one " + columns);
  cmd.Ok("CREATE TEMPORARY TABLE par_many " + columns);
  const char kValues[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  Command one(conn.p), many(conn.p);
  // Both commands differ only in their table: one is executed once per set, the other once for all
  // sets.
  ASSERT_EQ(one.Prepare(std::string("INSERT INTO par_one VALUES ") + kValues, 16), 0);
  ASSERT_EQ(many.Prepare(std::string("INSERT INTO par_many VALUES ") + kValues, 16), 0);
  const unsigned short uSets = 4;
  ASSERT_EQ(many.p->setOption(eCommBlockWrite, uSets), 0);
  // Each set as a list of setters; set 2 is all NULLs, set 3 holds the extremes.
  auto fill = [&](SQLCommand *p, unsigned short uChild, unsigned short uSet) {
    const bool bNull = uSet == 2;
    const int32_t k = uSet + 1;
    const signed char i8 = uSet == 3 ? -128 : 7;
    const short i16 = uSet == 3 ? -32768 : 300;
    const int32_t i32 = uSet == 3 ? INT32_MIN : -70000;
    const int64_t i64 = uSet == 3 ? INT64_MAX : 1234567890123LL;
    // A boolean is passed as a 16-bit value. False occurs only in set 1, the one difference
    // between sets 0 and 1 apart from the key.
    const int16_t b = uSet == 1 ? 0 : 1;
    const float f = uSet == 3 ? 3.4e38f : 0.25f;
    const double d = uSet == 3 ? 1.7976931348623157e308 : -2.5;
    FMTBcd n{};
    n.iPrecision = 6;
    n.iSignSpecialPlaces = 3;  // 123.456
    n.iFraction[0] = 0x12;
    n.iFraction[1] = 0x34;
    n.iFraction[2] = 0x56;
    const int32_t dt = uSet == 3 ? 1 : 738950;
    const int32_t tm = uSet == 3 ? 86399000 : 3723000;
    SQLLTIMESTAMP ts{static_cast<short>(uSet == 3 ? 9999 : 2024), 3, 5, 10, 20, 30, 0};
    const std::string s = uSet == 3 ? "O'Brien \\ \"x\"" : "plain";
    const Wide w(uSet == 3 ? "Gr\xC3\xBC\xC3\x9F" : "wide");
    // A zero byte, a quote and a backslash in one value: it arrives whole only if the given length
    // is used, not a terminator, and if the text path escapes it.
    const unsigned char vb[] = {0, '\'', '\\', 0xFF};
    const std::string bl(uSet == 3 ? 300 : 3, 'z');
    struct Arg { unsigned short type; const void *value; uint32_t length; };
    // The entries follow the column order of the tables. They point at locals of this call, so all
    // of them must be bound before it returns.
    const Arg args[] = {
        {ltINT32, &k, 4},       {ltINT8, &i8, 1},       {ltINT16, &i16, 2},
        {ltINT32, &i32, 4},     {ltINT64, &i64, 8},     {ltBOOL, &b, 2},
        {ltSINGLE, &f, 4},      {ltDOUBLE, &d, 8},      {ltBCD, &n, sizeof n},
        {ltDATE, &dt, 4},       {ltTIME, &tm, 4},       {ltTIMESTAMP, &ts, sizeof ts},
        {ltSTRING, s.c_str(), uint32_t(s.size() + 1)},
        {ltWIDESTRING, w.s.c_str(), uint32_t(w.s.size() * 2 + 2)},
        {ltVARBYTES, vb, sizeof vb},
        {ltBLOB, bl.data(), uint32_t(bl.size())},
    };
    // The key column c = 0 is never NULL: it is the primary key, and the comparison below joins
    // the two tables on it.
    for (unsigned short c = 0; c < 16; ++c)
      ASSERT_EQ(SetIn(p, c + 1, uChild, args[c].type, args[c].value, args[c].length,
                      bNull && c > 0),
                0)
          << "column " << c;
  };
  // The single command runs in every round, while the batch only collects its sets and runs after
  // the loop.
  for (unsigned short i = 0; i < uSets; ++i) {
    fill(one.p, 0, i);
    ASSERT_EQ(one.Execute(), 0) << one.Error();
    fill(many.p, i, i);
  }
  ASSERT_EQ(many.Execute(), 0) << many.Error();
  EXPECT_EQ(Rows(many.p), uSets);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_many"), uSets);
  // Row for row, column for column, as the server holds them.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_one o JOIN par_many m ON m.k = o.k AND "
                   "m.i8 <=> o.i8 AND m.i16 <=> o.i16 AND m.i32 <=> o.i32 AND m.i64 <=> o.i64 AND "
                   "m.b <=> o.b AND m.f <=> o.f AND m.d <=> o.d AND m.n <=> o.n AND "
                   "m.dt <=> o.dt AND m.tm <=> o.tm AND m.ts <=> o.ts AND BINARY m.s <=> BINARY o.s "
                   "AND BINARY m.w <=> BINARY o.w AND m.vb <=> o.vb AND m.bl <=> o.bl"),
            uSets);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_many WHERE i32 IS NULL AND bl IS NULL"), 1);
}

// A duplicate key in set 5 of 10: sets 0..4 are applied and none after; the failure names the
// set, and the count of sets done says the same. Inside a transaction the host still decides.
TEST_P(ParamBatch, AFailingSetIsNamedWithTheSetsBeforeItApplied) {
  for (bool bInTransaction : {false, true}) {
    SCOPED_TRACE(bInTransaction ? "in a transaction" : "autocommit");
    Command cmd(conn.p);
    cmd.Ok("DELETE FROM par_bat");
    // This row causes the failure: set 5 has the key 5 + 1 = 6. Its t is NULL, which tells it
    // apart from the rows of the batch.
    cmd.Ok("INSERT INTO par_bat (k) VALUES (6)");
    ULONGP trans = 0;
    if (bInTransaction) {
      ASSERT_EQ(conn.p->beginTransaction(reinterpret_cast<ULONGP>(&trans)), 0);
    }
    Command insert(conn.p);
    ASSERT_EQ(insert.Prepare("INSERT INTO par_bat (k, t) VALUES (?, ?)", 2), 0);
    ASSERT_EQ(insert.p->setOption(eCommBlockWrite, 10), 0);
    for (unsigned short i = 0; i < 10; ++i) {
      ASSERT_EQ(SetInt(insert.p, 1, i, i + 1), 0);
      ASSERT_EQ(SetText(insert.p, 2, i, "row " + std::to_string(i)), 0);
    }
    EXPECT_EQ(insert.Execute(), 1);
    const std::string message = insert.Error();
    // Sets are named counting from 0, so the failing one is set 5 although its key is 6.
    EXPECT_NE(message.find("Parameter set 5"), std::string::npos) << message;
    EXPECT_NE(message.find("Duplicate entry '6'"), std::string::npos) << message;
    EXPECT_EQ(SetsDone(insert.p), 5);
    EXPECT_EQ(Rows(insert.p), 5);
    // The five applied sets plus the row that was there before.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat"), 6);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat WHERE t IS NOT NULL AND k <= 5"), 5);
    if (bInTransaction) {
      // The DELETE and the row with key 6 came before the transaction began, so the rollback
      // leaves exactly that row.
      ASSERT_EQ(conn.p->rollback(trans), 0);
      EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat"), 1) << "the host's rollback undoes the sets";
    }
    // The command goes on working, in single executions again.
    ASSERT_EQ(insert.p->setOption(eCommBlockWrite, 0), 0);
    ASSERT_EQ(insert.SetInt(1, 100), 0);
    ASSERT_EQ(insert.SetText(2, "single"), 0);
    EXPECT_EQ(insert.Execute(), 0) << insert.Error();
  }
}

// Thousands of sets of a kilobyte each: more than one chunk, all of it arrives.
TEST_P(ParamBatch, ABatchBeyondOneChunkArrivesWhole) {
  // Leaves the Latin1 and Unicode settings, each on every path.
  if (S().noBackslash || S().charset == std::string("gbk")) GTEST_SKIP() << "one setting is enough";
  Command insert(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO par_bat (k, v) VALUES (?, ?)", 2), 0);
  // The set position is an unsigned short, so the loop counter can go no further than 65535.
  const unsigned short uSets = 20000;
  std::string blob(1000, 'b');
  ASSERT_EQ(insert.p->setOption(eCommBlockWrite, uSets), 0);
  for (unsigned short i = 0; i < uSets; ++i) {
    // The same buffer is changed for every set. If the driver kept only its address, all rows
    // would end up with the last letter.
    blob[0] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(SetInt(insert.p, 1, i, i + 1), 0);
    ASSERT_EQ(SetIn(insert.p, 2, i, ltBLOB, blob.data(), static_cast<uint32_t>(blob.size())), 0);
  }
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(insert.Execute(), 0) << insert.Error();
  log.Remove(conn.p);
  EXPECT_GT(log.Statements().size(), 1u) << "20 MB go in chunks";
  // An upper limit as well: fewer than 200 statements for 20000 sets means more than 100 sets in
  // each on average, so the rows do not go one by one.
  EXPECT_LT(log.Statements().size(), 200u);
  EXPECT_EQ(Rows(insert.p), uSets);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat"), uSets);
  // SUM over integers yields a DECIMAL on the server; the cast makes it an integer that getInt64
  // can fetch.
  EXPECT_EQ(Number("SELECT CAST(SUM(LENGTH(v)) AS SIGNED) FROM par_bat"), int64_t(uSets) * 1000);
  // Checks that each row has its own value and not a neighbour's. Set 27 wrote 'a' + 27 % 26 = 'b'
  // under key 28, and 97 + (28 - 1) % 26 = 98 is 'b' again.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM par_bat WHERE LEFT(v, 1) = CHAR(97 + (k - 1) % 26)"), uSets);
}

INSTANTIATE_TEST_SUITE_P(Connections, ParamBatch,
                         ::testing::Combine(::testing::ValuesIn(kSettings),
                                            ::testing::ValuesIn(objenv::kPaths)),
                         [](const ::testing::TestParamInfo<std::tuple<Setting, Path>> &info) {
                           // Gives names such as Latin1_ followed by the path's name; GoogleTest
                           // requires them to be unique.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  objenv::PathName(std::get<1>(info.param));
                         });

// For behaviour that does not depend on the character set or on escaping: one default connection
// per path is enough.
class ParamBatchPaths : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(""), 0);
    ASSERT_EQ(conn.UsePath(GetParam()), 0);
  }
  Connection conn;
};

// Statements that are no INSERT ... VALUES run once per set; the counts add up.
TEST_P(ParamBatchPaths, OtherStatementsRunOncePerSet) {
  Command cmd(conn.p);
  cmd.Ok("CREATE TEMPORARY TABLE par_upd (k INT PRIMARY KEY, n INT)");
  cmd.Ok("INSERT INTO par_upd VALUES (1, 0), (2, 0), (3, 0), (4, 0)");
  Command update(conn.p);
  ASSERT_EQ(update.Prepare("UPDATE par_upd SET n = n + ? WHERE k <= ?", 2), 0);
  ASSERT_EQ(update.p->setOption(eCommBlockWrite, 3), 0);
  // Set 0 adds 1 to all four rows, set 1 adds 10 to rows 1 and 2, set 2 adds 100 to row 1. The
  // sets overlap, so row 1 ends at 111 only if every set ran exactly once.
  const int32_t add[] = {1, 10, 100}, upTo[] = {4, 2, 1};
  for (unsigned short i = 0; i < 3; ++i) {
    ASSERT_EQ(SetInt(update.p, 1, i, add[i]), 0);
    ASSERT_EQ(SetInt(update.p, 2, i, upTo[i]), 0);
  }
  ASSERT_EQ(update.Execute(), 0) << update.Error();
  EXPECT_EQ(Rows(update.p), 4 + 2 + 1);
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT GROUP_CONCAT(n ORDER BY k) FROM par_upd", &cur), 0);
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Bytes(cur.p, 1), "111,11,1,1");
}

// Refusals: a set that is not there, a count out of range, a set left without its values.
TEST_P(ParamBatchPaths, BadBatchesAreRefusedWithAReason) {
  Command cmd(conn.p);
  cmd.Ok("CREATE TEMPORARY TABLE par_bad (k INT PRIMARY KEY, t VARCHAR(20))");
  Command insert(conn.p);
  ASSERT_EQ(insert.Prepare("INSERT INTO par_bad VALUES (?, ?)", 2), 0);
  EXPECT_EQ(insert.p->setOption(eCommBlockWrite, -1), ZEL_ERR_INVALIDPARAM);
  // An unsigned short can name the positions 0 to 65535, which makes 65536 sets; this count is one
  // more.
  EXPECT_EQ(insert.p->setOption(eCommBlockWrite, 65537), ZEL_ERR_INVALIDPARAM);
  ASSERT_EQ(insert.p->setOption(eCommBlockWrite, 3), 0);
  // With three sets declared the positions are 0 to 2, so 3 is the first one outside.
  EXPECT_EQ(SetInt(insert.p, 1, 3, 1), ZEL_ERR_OUTOFRANGE);
  for (unsigned short i = 0; i < 3; ++i) ASSERT_EQ(SetInt(insert.p, 1, i, i + 1), 0);
  // The text of set 1 is left out on purpose, while the sets on both sides of it are complete.
  ASSERT_EQ(SetText(insert.p, 2, 0, "a"), 0);
  ASSERT_EQ(SetText(insert.p, 2, 2, "c"), 0);
  EXPECT_EQ(insert.Execute(), ZEL_ERR_INVALIDPARAM);
  EXPECT_NE(insert.Error().find("Parameter set 1"), std::string::npos) << insert.Error();
  Cursor cur;
  ASSERT_EQ(cmd.Run("SELECT COUNT(*) FROM par_bad", &cur), 0);
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Bytes(cur.p, 1), "0") << "nothing is sent before every set is complete";
  // Growing the count keeps the sets made and fills the new ones from the last.
  ASSERT_EQ(SetText(insert.p, 2, 1, "b"), 0);
  // The new set 3 starts with the values of set 2, the key 3 and the text "c". Only its key is
  // replaced below, which gives the "4c" at the end of the result; without that it would collide
  // with key 3.
  ASSERT_EQ(insert.p->setOption(eCommBlockWrite, 4), 0);
  ASSERT_EQ(SetInt(insert.p, 1, 3, 4), 0);
  ASSERT_EQ(insert.Execute(), 0) << insert.Error();
  cur.Reset();
  ASSERT_EQ(cmd.Run("SELECT GROUP_CONCAT(CONCAT(k, t) ORDER BY k) FROM par_bad", &cur), 0);
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Bytes(cur.p, 1), "1a,2b,3c,4c");
}

INSTANTIATE_TEST_SUITE_P(Paths, ParamBatchPaths, ::testing::ValuesIn(objenv::kPaths),
                         [](const ::testing::TestParamInfo<Path> &info) {
                           return std::string(objenv::PathName(info.param));
                         });

}  // namespace
}  // namespace partest
