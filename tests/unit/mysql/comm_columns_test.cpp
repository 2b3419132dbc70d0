// What the real client library cannot show about the command: the whole type mapping, the
// row-record layout, a result set that does not come although columns were announced, the
// command's internal row access, and failed allocations. The client functions are replaced by
// small fakes in the process-wide table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "mycomm.h"
#include "mycursor.h"
#include "mylib.h"
#include "myparam.h"
#include "myvalue.h"
#include "time_cases.h"

// Allocation failures: the link wraps the C allocators (extra.cmake); a countdown fails one.
extern "C" {
// The linker's wrap option sends calls of malloc to __wrap_malloc and lets __real_malloc reach the
// C library. It matches plain symbol names, so these declarations and the wrappers need C linkage.
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
char *__real_strdup(const char *);
}
namespace {
int g_failIn = 0;  // 0: never; n: the n-th allocation from now fails
// With 3, two allocations succeed, the third fails and the counter rests at 0, so later ones
// succeed again. Tests rely on that: a counter at 0 after a call means the failure was really
// reached. The first condition keeps an idle counter from going negative.
bool Fails() { return g_failIn > 0 && --g_failIn == 0; }
}  // namespace
extern "C" {
void *__wrap_malloc(size_t n) { return Fails() ? nullptr : __real_malloc(n); }
void *__wrap_calloc(size_t n, size_t m) { return Fails() ? nullptr : __real_calloc(n, m); }
char *__wrap_strdup(const char *s) { return Fails() ? nullptr : __real_strdup(s); }
}

namespace {

// The state behind the fake client functions. A test fills in what the server would answer before
// it runs a statement, and afterwards reads what was sent and how many results were freed.
struct Fake {
  std::vector<MYSQL_FIELD> fields;
  unsigned fieldCount = 0;
  bool noResult = false;
  std::vector<std::string> sent;
  char row0[4] = "7";
  char *row[1] = {row0};
  unsigned long lengths[1] = {1};
  char **rowData = nullptr;  // instead of row and lengths, when set
  unsigned long *rowLengths = nullptr;
  int rowsLeft = 0;
  int freed = 0;
} g_fake;

// A token that the fakes hand out and tests compare. It points to no real result structure, so
// nothing may look inside it.
MYSQL_RES *const kResult = reinterpret_cast<MYSQL_RES *>(&g_fake);

// The text is stored by its length and not as a C string, so zero bytes inside a statement would
// be kept.
int FakeRealQuery(MYSQL *, const char *q, unsigned long n) {
  g_fake.sent.emplace_back(q, n);
  return 0;
}
unsigned FakeFieldCount(MYSQL *) { return g_fake.fieldCount; }
// A null result together with a field count above zero is the case of columns announced but no
// rows delivered.
MYSQL_RES *FakeStoreResult(MYSQL *) { return g_fake.noResult ? nullptr : kResult; }
// Returns the start of the array on every call instead of moving on as the real function does. The
// command keeps this pointer as MySQLFields, and the tests with several columns need it to read
// the others from there.
MYSQL_FIELD *FakeFetchField(MYSQL_RES *) {
  return g_fake.fields.empty() ? nullptr : g_fake.fields.data();
}
// Each call uses up one row. With rowsLeft at 1 the first call returns the row and the second
// returns null, which ends the set.
MYSQL_ROW FakeFetchRow(MYSQL_RES *) {
  if (g_fake.rowsLeft-- <= 0) return nullptr;
  return g_fake.rowData ? g_fake.rowData : g_fake.row;
}
unsigned long *FakeFetchLengths(MYSQL_RES *) {
  return g_fake.rowLengths ? g_fake.rowLengths : g_fake.lengths;
}
// Adds 1 for a real result and 0 for null, so a harmless free of null does not disturb the count.
void FakeFreeResult(MYSQL_RES *r) { g_fake.freed += r != nullptr; }
// In the client library's convention -1 means that no further result follows.
int FakeNextResult(MYSQL *) { return -1; }
// Four characters long. Tests recognise the library's own message by a length of 4.
const char *FakeError(MYSQL *) { return "lost"; }

// Starts from all zeros, so members that are not set here read as 0 or null. The names are not
// copied and must outlive the field; the tests pass literals.
MYSQL_FIELD Field(enum_field_types type, unsigned long length, unsigned flags = 0,
                  unsigned decimals = 0, unsigned charset = 8, const char *name = "f",
                  const char *table = nullptr) {
  MYSQL_FIELD f;
  memset(&f, 0, sizeof f);
  f.type = type;
  f.length = length;
  f.flags = flags;
  f.decimals = decimals;
  f.charsetnr = charset;
  f.name = const_cast<char *>(name);
  f.table = const_cast<char *>(table);
  return f;
}

// Puts the fakes into the process-wide function pointers and attaches a command to a connection
// with a made-up handle. Every pointer replaced in SetUp has to be restored in TearDown, or later
// tests in the same process would call the fakes.
class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values are assigned by position, so their order must be that of the members of saved.
    saved = {pmysql_real_query, pmysql_field_count, pmysql_store_result, pmysql_fetch_field,
             pmysql_fetch_row,  pmysql_fetch_lengths, pmysql_free_result, pmysql_next_result,
             pmysql_error};
    pmysql_real_query = FakeRealQuery;
    pmysql_field_count = FakeFieldCount;
    pmysql_store_result = FakeStoreResult;
    pmysql_fetch_field = FakeFetchField;
    pmysql_fetch_row = FakeFetchRow;
    pmysql_fetch_lengths = FakeFetchLengths;
    pmysql_free_result = FakeFreeResult;
    pmysql_next_result = FakeNextResult;
    pmysql_error = FakeError;
    g_fake = Fake();
    // Any non-null address will do as long as the handle is only passed on to the fakes. A test
    // whose code reads from the handle must put a real structure here.
    conn.pConnection = reinterpret_cast<MYSQL *>(&g_fake);
    comm = new MYSQLCommand();
    // This is the fixture's own reference, given back by Release in TearDown. Nothing deletes the
    // command directly.
    comm->AddRef();
    comm->setConnection(&conn);
  }
  void TearDown() override {
    // Comes first, because a failed assertion can leave a test with the countdown still armed, and
    // the cleanup or the next test would then meet the failure.
    g_failIn = 0;
    // The command is closed and released while the fakes are still installed, so the made-up
    // handle never reaches the real library. It is also removed from the connection before that
    // object is destroyed.
    comm->close();
    comm->Release();
    conn.pConnection = nullptr;
    pmysql_real_query = saved.realQuery;
    pmysql_field_count = saved.fieldCount;
    pmysql_store_result = saved.storeResult;
    pmysql_fetch_field = saved.fetchField;
    pmysql_fetch_row = saved.fetchRow;
    pmysql_fetch_lengths = saved.fetchLengths;
    pmysql_free_result = saved.freeResult;
    pmysql_next_result = saved.nextResult;
    pmysql_error = saved.error;
  }
  // Copies the literal because the command takes text it could write to. The copy is gone when Run
  // returns. A null ppCur means that no cursor is asked for.
  SQLResult Run(const char16_t *sql, SQLCursor **ppCur) {
    std::u16string text(sql);
    return comm->executeImmediate(reinterpret_cast<unsigned short *>(&text[0]), ppCur);
  }
  struct {
    decltype(pmysql_real_query) realQuery;
    decltype(pmysql_field_count) fieldCount;
    decltype(pmysql_store_result) storeResult;
    decltype(pmysql_fetch_field) fetchField;
    decltype(pmysql_fetch_row) fetchRow;
    decltype(pmysql_fetch_lengths) fetchLengths;
    decltype(pmysql_free_result) freeResult;
    decltype(pmysql_next_result) nextResult;
    decltype(pmysql_error) error;
  } saved;
  MYSQLConnection conn;
  MYSQLCommand *comm = nullptr;
};

TEST(TypeMapping, EveryFieldTypeOnBothConnections) {
  // logLength is the room a value needs in the caller's buffer. Text of length 10 needs 10 + 1 =
  // 11 bytes and wide text (10 + 1) * 2 = 22. BIT reports 2 + 8 = 10, a two-byte count and up to
  // eight bytes of value, however many bits were declared. A type without a mapping returns 3 and
  // keeps logical type 0.
  struct Case {
    const char *name;
    int type;
    unsigned long fieldLength;
    unsigned flags, decimals;
    int16_t unicode;
    SQLResult rc;
    uint16_t logType, logSub;
    int16_t precision, scale;
    uint32_t logLength, length;  // length: uLength after the mapping
  } cases[] = {
      {"decimal", MYSQL_TYPE_DECIMAL, 12, 0, 2, 0, 0, ltBCD, 0, 12, 2, 34, 12},
      {"newdecimal", MYSQL_TYPE_NEWDECIMAL, 12, 0, 2, 1, 0, ltBCD, 0, 12, 2, 34, 12},
      // An unsigned integer gets the next larger type, one that holds its largest value.
      {"tiny unsigned", MYSQL_TYPE_TINY, 3, UNSIGNED_FLAG, 0, 0, 0, ltINT16, 0, 2, 0, 2, 3},
      {"short unsigned", MYSQL_TYPE_SHORT, 5, UNSIGNED_FLAG, 0, 0, 0, ltINT32, 0, 4, 0, 4, 5},
      {"int24 unsigned", MYSQL_TYPE_INT24, 8, UNSIGNED_FLAG, 0, 1, 0, ltINT32, 0, 4, 0, 4, 8},
      {"long unsigned", MYSQL_TYPE_LONG, 10, UNSIGNED_FLAG, 0, 0, 0, ltINT64, 0, 8, 0, 8, 10},
      {"longlong unsigned", MYSQL_TYPE_LONGLONG, 20, UNSIGNED_FLAG, 0, 0, 0, ltBCD, 0, 20, 0, 34,
       20},
      {"year unsigned", MYSQL_TYPE_YEAR, 4, UNSIGNED_FLAG, 0, 0, 0, ltINT16, 0, 2, 0, 2, 4},
      {"short", MYSQL_TYPE_SHORT, 6, 0, 0, 0, 0, ltINT16, 0, 2, 0, 2, 6},
      {"year", MYSQL_TYPE_YEAR, 4, 0, 0, 1, 0, ltINT16, 0, 2, 0, 2, 4},
      {"long", MYSQL_TYPE_LONG, 11, 0, 0, 0, 0, ltINT32, 0, 4, 0, 4, 11},
      {"int24", MYSQL_TYPE_INT24, 9, 0, 0, 0, 0, ltINT32, 0, 4, 0, 4, 9},
      {"float", MYSQL_TYPE_FLOAT, 12, 0, 31, 0, 0, ltSINGLE, 0, 4, 31, 4, 12},
      {"double", MYSQL_TYPE_DOUBLE, 22, 0, 31, 0, 0, ltDOUBLE, 0, 8, 31, 8, 22},
      {"longlong", MYSQL_TYPE_LONGLONG, 20, 0, 0, 0, 0, ltINT64, 0, 8, 0, 8, 20},
      {"timestamp", MYSQL_TYPE_TIMESTAMP, 19, 0, 0, 0, 0, ltTIMESTAMP, 0, 19, 0, 16, 19},
      {"datetime", MYSQL_TYPE_DATETIME, 26, 0, 6, 1, 0, ltTIMESTAMP, 0, 26, 6, 16, 26},
      {"date", MYSQL_TYPE_DATE, 10, 0, 0, 0, 0, ltDATE, 0, 10, 0, 4, 10},
      {"time", MYSQL_TYPE_TIME, 10, 0, 0, 0, 0, ltTIME, 0, 10, 0, 4, 10},
      {"bit", MYSQL_TYPE_BIT, 3, 0, 0, 0, 0, ltVARBYTES, 0, 8, 0, 10, 3},
      {"bit 64", MYSQL_TYPE_BIT, 64, 0, 0, 1, 0, ltVARBYTES, 0, 8, 0, 10, 64},
      {"enum", MYSQL_TYPE_ENUM, 5, 0, 0, 0, 0, ltSTRING, 0, 5, 0, 6, 6},
      {"enum binary", MYSQL_TYPE_ENUM, 5, BINARY_FLAG, 0, 1, 0, ltVARBYTES, 0, 5, 0, 9, 9},
      {"set", MYSQL_TYPE_SET, 7, 0, 0, 1, 0, ltSTRING, 0, 7, 0, 8, 8},
      {"null", MYSQL_TYPE_NULL, 0, BINARY_FLAG, 0, 0, 0, ltVARBYTES, 0, 0, 0, 4, 4},
      {"string", MYSQL_TYPE_STRING, 10, 0, 0, 0, 0, ltSTRING, subFIXED, 10, 0, 11, 11},
      {"string unicode", MYSQL_TYPE_STRING, 10, 0, 0, 1, 0, ltWIDESTRING, subFIXED, 10, 0, 22, 22},
      {"string binary", MYSQL_TYPE_STRING, 10, BINARY_FLAG, 0, 0, 0, ltSTRING, subFIXED, 10, 0, 11,
       11},
      {"var_string", MYSQL_TYPE_VAR_STRING, 30, 0, 0, 0, 0, ltSTRING, 0, 30, 0, 31, 31},
      {"var_string unicode", MYSQL_TYPE_VAR_STRING, 30, 0, 0, 1, 0, ltWIDESTRING, 0, 30, 0, 62,
       62},
      {"blob binary", MYSQL_TYPE_BLOB, 65535, BINARY_FLAG, 0, 1, 0, ltBLOB, subBINARY, 1, 0, 65535,
       65535},
      {"blob text", MYSQL_TYPE_BLOB, 65535, 0, 0, 0, 0, ltBLOB, subMEMO, 1, 0, 65535, 65535},
      // The binary flag of a binary collation (utf8mb4_bin, JSON) keeps a text a text.
      {"blob text of a binary collation", MYSQL_TYPE_BLOB, 65535, BINARY_FLAG, 0, 0, 0, ltBLOB,
       subMEMO, 1, 0, 65535, 65535},
      {"long blob wide of a binary collation", MYSQL_TYPE_LONG_BLOB, 4294967295UL, BINARY_FLAG,
       0, 1, 0, ltBLOB, subWIDEMEMO, 1, 0, 4294967295U, 4294967295U},
      {"blob wide", MYSQL_TYPE_BLOB, 65535, 0, 0, 1, 0, ltBLOB, subWIDEMEMO, 1, 0, 65535, 65535},
      {"tiny blob", MYSQL_TYPE_TINY_BLOB, 255, 0, 0, 0, 0, ltBLOB, subMEMO, 1, 0, 255, 255},
      {"medium blob", MYSQL_TYPE_MEDIUM_BLOB, 16777215, BINARY_FLAG, 0, 0, 0, ltBLOB, subBINARY,
       1, 0, 16777215, 16777215},
      // The precision is the field length cut to 16 bits.
      {"long blob", MYSQL_TYPE_LONG_BLOB, 4294967295UL, 0, 0, 1, 0, ltBLOB, subWIDEMEMO, 1, 0,
       4294967295U, 4294967295U},
      {"geometry", MYSQL_TYPE_GEOMETRY, 4294967295UL, BINARY_FLAG, 0, 0, 3, 0, 0, -1, 0,
       4294967295U, 4294967295U},
      {"newdate", MYSQL_TYPE_NEWDATE, 10, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10},
      {"varchar", MYSQL_TYPE_VARCHAR, 10, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10},
      {"timestamp2", 17, 19, 0, 0, 0, 3, 0, 0, 19, 0, 19, 19},
      {"json", 245, 100, 0, 0, 0, 3, 0, 0, 100, 0, 100, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MYSQLCommand comm;
    comm.iUnicodeConnection = c.unicode;
    Column col;
    memset(&col, 0, sizeof col);
    col.uPhyType = static_cast<uint16_t>(c.type);
    // The cast keeps the low 16 bits, so 4294967295 becomes -1. The geometry row expects that
    // value back, as an unmapped type leaves the precision as it came.
    col.iPrecision = static_cast<int16_t>(c.fieldLength);
    col.iScale = static_cast<int16_t>(c.decimals);
    col.uLength = static_cast<uint32_t>(c.fieldLength);
    col.uFlags = c.flags;
    // Blobs of bytes are of character set 63; the others of a character set of text.
    if (c.logSub == subBINARY) col.uCharSetNr = 63;
    EXPECT_EQ(comm.setLogicalTypeInfo(&col), c.rc);
    EXPECT_EQ(col.uLogType, c.logType);
    EXPECT_EQ(col.uLogSubType, c.logSub);
    EXPECT_EQ(col.iLogPrecision, c.precision);
    EXPECT_EQ(col.iLogScale, c.scale);
    EXPECT_EQ(col.uLogLength, c.logLength);
    EXPECT_EQ(col.uLength, c.length);
  }
  MYSQLCommand comm;
  // A null column is accepted and nothing is done.
  EXPECT_EQ(comm.setLogicalTypeInfo(nullptr), 0);
}

// Strings of character set 63 are bytes unless BinaryAsText is set; a binary collation of a
// real character set (BINARY_FLAG alone) stays text.
TEST(TypeMapping, BinaryStringsAreBytes) {
  // Fixed bytes need exactly their length, 16 for 16. Variable bytes carry a two-byte count, so
  // 300 becomes 302. With binaryAsText the text rules apply instead: 16 + 1 = 17, or (300 + 1) * 2
  // = 602 for wide text.
  struct Case {
    const char *name;
    int type;
    unsigned long fieldLength;
    unsigned flags, charset;
    int16_t unicode;
    BOOL binaryAsText;
    uint16_t logType, logSub;
    int16_t precision;
    uint32_t logLength;
  } cases[] = {
      {"binary", MYSQL_TYPE_STRING, 16, BINARY_FLAG, 63, 0, 0, ltBYTES, 0, 16, 16},
      {"binary unicode", MYSQL_TYPE_STRING, 16, BINARY_FLAG, 63, 1, 0, ltBYTES, 0, 16, 16},
      {"varbinary", MYSQL_TYPE_VAR_STRING, 300, BINARY_FLAG, 63, 0, 0, ltVARBYTES, 0, 300, 302},
      {"varbinary unicode", MYSQL_TYPE_VAR_STRING, 300, BINARY_FLAG, 63, 1, 0, ltVARBYTES, 0,
       300, 302},
      {"binary as text", MYSQL_TYPE_STRING, 16, BINARY_FLAG, 63, 0, 1, ltSTRING, subFIXED, 16, 17},
      {"varbinary as wide text", MYSQL_TYPE_VAR_STRING, 300, BINARY_FLAG, 63, 1, 1, ltWIDESTRING,
       0, 300, 602},
      {"utf8mb4_bin", MYSQL_TYPE_VAR_STRING, 40, BINARY_FLAG, 46, 1, 0, ltWIDESTRING, 0, 40, 82},
      {"latin1_bin", MYSQL_TYPE_STRING, 10, BINARY_FLAG, 47, 0, 0, ltSTRING, subFIXED, 10, 11},
      {"blob stays blob", MYSQL_TYPE_BLOB, 65535, BINARY_FLAG, 63, 0, 0, ltBLOB, subBINARY, 1,
       65535},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MYSQLCommand comm;
    comm.iUnicodeConnection = c.unicode;
    comm.bBinaryAsText = c.binaryAsText;
    Column col;
    memset(&col, 0, sizeof col);
    col.uPhyType = static_cast<uint16_t>(c.type);
    col.iPrecision = static_cast<int16_t>(c.fieldLength);
    col.uLength = static_cast<uint32_t>(c.fieldLength);
    col.uFlags = c.flags;
    col.uCharSetNr = c.charset;
    EXPECT_EQ(comm.setLogicalTypeInfo(&col), 0);
    EXPECT_EQ(col.uLogType, c.logType);
    EXPECT_EQ(col.uLogSubType, c.logSub);
    EXPECT_EQ(col.iLogPrecision, c.precision);
    EXPECT_EQ(col.uLogLength, c.logLength);
  }
}

// Follows the descriptions from the library's fields to the command's columns, and then their
// release. The name column grows from 10 to 11 for its terminator, while the number columns keep
// their field length.
TEST_F(CommandFixture, ColumnsAreDescribed) {
  g_fake.fields = {Field(MYSQL_TYPE_LONG, 4, NOT_NULL_FLAG, 0, 63, "id", "t"),
                   Field(MYSQL_TYPE_STRING, 10, 0, 0, 33, "name", "t"),
                   Field(MYSQL_TYPE_NEWDECIMAL, 34, 0, 2, 35, "price")};
  g_fake.fieldCount = 3;
  SQLCursor *cur = nullptr;
  ASSERT_EQ(Run(u"SELECT id, name, price FROM t", &cur), 0);
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(comm->MySQLResult, kResult);
  EXPECT_EQ(comm->MySQLFields, g_fake.fields.data());
  struct Expect {
    const char *name, *table;
    uint32_t length;
    int16_t unicode;
  } expected[] = {{"id", "t", 4, 0}, {"name", "t", 11, 1}, {"price", nullptr, 34, 2}};
  for (unsigned short i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    Column *col = nullptr;
    // Columns are asked for from 1, but uColNum counts from 0. That is also why 0 and 4 are the
    // refused ordinals below.
    ASSERT_EQ(comm->getColumn(i + 1, &col), 0);
    EXPECT_EQ(col->uColNum, i);
    EXPECT_STREQ(col->pszColName, expected[i].name);
    EXPECT_NE(col->pszColName, g_fake.fields[i].name) << "a copy";
    if (expected[i].table)
      EXPECT_STREQ(col->pszTblName, expected[i].table);
    else
      EXPECT_EQ(col->pszTblName, nullptr);
    EXPECT_EQ(col->uLength, expected[i].length);
    EXPECT_EQ(col->iUnicode, expected[i].unicode);
  }
  Column *col = nullptr;
  EXPECT_EQ(comm->getColumn(0, &col), 8);
  EXPECT_EQ(comm->getColumn(4, &col), 8);
  EXPECT_EQ(col, nullptr);
  unsigned short columns = 0;
  EXPECT_EQ(comm->numResultColumns(&columns), 0);
  EXPECT_EQ(columns, 3);
  // The last release of the cursor also clears the result and the column array held by the
  // command. Column pointers obtained earlier are dead from here on.
  EXPECT_EQ(cur->Release(), 0u);
  EXPECT_EQ(comm->MySQLResult, nullptr);
  EXPECT_EQ(comm->pCols, nullptr);
  EXPECT_EQ(g_fake.freed, 1);
}

// The array is made for all three columns, but describing stops at the second with code 3. The
// third column can still be fetched and is simply empty. The cursor exists despite the error, so
// the caller has to release it.
TEST_F(CommandFixture, DescribingStopsAtATypeWithoutLogicalType) {
  g_fake.fields = {Field(MYSQL_TYPE_LONG, 11), Field(MYSQL_TYPE_GEOMETRY, 100, BINARY_FLAG),
                   Field(MYSQL_TYPE_LONG, 11)};
  g_fake.fieldCount = 3;
  SQLCursor *cur = nullptr;
  ASSERT_EQ(Run(u"SELECT a, g, b FROM t", &cur), 3);
  ASSERT_NE(cur, nullptr) << "handed out before describing";
  Column *col = nullptr;
  ASSERT_EQ(comm->getColumn(2, &col), 0);
  EXPECT_EQ(col->uLogType, 0);
  ASSERT_EQ(comm->getColumn(3, &col), 0);
  EXPECT_EQ(col->pszColName, nullptr);
  EXPECT_EQ(col->uLength, 0u);
  EXPECT_EQ(cur->Release(), 0u);
}

TEST_F(CommandFixture, NoResultSetAlthoughColumnsWereAnnouncedGivesTwelve) {
  g_fake.fields = {Field(MYSQL_TYPE_LONG, 11)};
  g_fake.fieldCount = 1;
  g_fake.noResult = true;
  SQLCursor *cur = nullptr;
  EXPECT_EQ(Run(u"SELECT 1", &cur), 12);
  ASSERT_NE(cur, nullptr);
  // The cursor is usable after the failure but holds no rows, so it answers with the code for the
  // end of the set.
  EXPECT_EQ(cur->next(), 10);
  unsigned short len = 0;
  EXPECT_EQ(cur->getErrorMessageLen(&len), 0);
  EXPECT_EQ(len, 4) << "the library's text";
  SQL5Cursor *c5 = static_cast<SQL5Cursor *>(cur);
  int32_t v = 0;
  BOOL isNull = 0;
  EXPECT_EQ(c5->getLong(1, &v, &isNull), 7) << "the column was never described";
  EXPECT_EQ(cur->getErrorMessageLen(&len), 0);
  EXPECT_GT(len, 4) << "the refusal's own text";
  EXPECT_EQ(cur->Release(), 0u);

  // The result came but not its fields.
  g_fake.noResult = false;
  // Here a result was stored, so it has to be freed although describing failed. The run before had
  // none, which is why the count below is 1 and not 2.
  g_fake.fields.clear();
  EXPECT_EQ(Run(u"SELECT 1", &cur), 12);
  EXPECT_EQ(cur->Release(), 0u);
  EXPECT_EQ(g_fake.freed, 1);
}

// Without a cursor asked for, the rows are still taken: their absence is the same failure.
TEST_F(CommandFixture, NoResultSetWithoutACursorAskedForGivesTwelve) {
  g_fake.fields = {Field(MYSQL_TYPE_LONG, 11)};
  g_fake.fieldCount = 1;
  g_fake.noResult = true;
  std::u16string text(u"SELECT 1");
  // Both ways to run a statement are covered, since each has its own path to the result. In both,
  // the null argument says that no cursor is wanted.
  struct Case {
    const char *name;
    std::function<SQLResult()> run;
  } cases[] = {
      {"executeImmediate", [&] { return Run(u"SELECT 1", nullptr); }},
      {"execute",
       [&] {
         SQLResult iRc = comm->prepare(reinterpret_cast<unsigned short *>(&text[0]), 0);
         return iRc != 0 ? iRc : comm->execute(nullptr);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), 12);
    unsigned short len = 0;
    EXPECT_EQ(comm->getErrorMessageLen(&len), 0);
    EXPECT_EQ(len, 4) << "the library's text";
    EXPECT_EQ(g_fake.freed, 0);
  }
}

// Follows the current row through its life: none before a run, none after the run until the first
// fetch, and none again once a fetch finds the end. Code 4 means no current row, and 10 means that
// fetch found nothing.
TEST_F(CommandFixture, RowAccessWithoutARow) {
  MYSQL_ROW row = nullptr;
  unsigned long *lengths = nullptr;
  EXPECT_EQ(comm->getRow(&row), 4);
  EXPECT_EQ(comm->getRowDataLength(&lengths), 4);
  EXPECT_EQ(comm->fetch(), 10) << "no result set held";
  unsigned short rows = 0;
  // Block fetching is refused with 5, both here without a result and at the end with one.
  EXPECT_EQ(comm->extendedFetch(&rows), 5);

  g_fake.fields = {Field(MYSQL_TYPE_LONG, 11)};
  g_fake.fieldCount = 1;
  g_fake.rowsLeft = 1;
  SQLCursor *cur = nullptr;
  ASSERT_EQ(Run(u"SELECT 7", &cur), 0);
  EXPECT_EQ(comm->getRow(&row), 4) << "no fetch yet";
  EXPECT_EQ(comm->fetch(), 0);
  EXPECT_EQ(comm->getRow(&row), 0);
  EXPECT_EQ(row, g_fake.row);
  EXPECT_EQ(comm->getRowDataLength(&lengths), 0);
  EXPECT_EQ(lengths, g_fake.lengths);
  EXPECT_EQ(comm->fetch(), 10);
  EXPECT_EQ(comm->getRow(&row), 4);
  EXPECT_EQ(comm->getRowDataLength(&lengths), 4);
  EXPECT_EQ(comm->extendedFetch(&rows), 5);
  EXPECT_EQ(cur->Release(), 0u);
}

// The server never sends a value longer than its field, nor text with a zero byte in a number;
// should a library do so, the caller's buffer of the reported length still bounds every write.
TEST_F(CommandFixture, ValuesStayInsideTheBufferTheirColumnNames) {
  g_fake.fields = {Field(MYSQL_TYPE_VAR_STRING, 2), Field(MYSQL_TYPE_VAR_STRING, 4),
                   Field(MYSQL_TYPE_BIT, 8), Field(MYSQL_TYPE_VAR_STRING, 1)};
  g_fake.fieldCount = 4;
  static char wide[] = "a\xC3\xA9\xE2\x82\xAC";  // a, e acute, euro: 6 bytes, 3 units
  static char narrow[] = "ab\0cdef";
  static char bits[] = "0123456789AB";
  static char shortWide[] = "\xF0\x9F\x98\x80z";  // a pair of units, then z
  char *data[] = {wide, narrow, bits, shortWide};
  // Each length is more than its field allows: 6 bytes for a field of 2, 8 for 4, 12 for a BIT of
  // at most 8 bytes, and 5 for 1.
  unsigned long lengths[] = {6, 8, 12, 5};
  g_fake.rowData = data;
  g_fake.rowLengths = lengths;
  g_fake.rowsLeft = 1;
  // Must be set before the run, because the logical types and buffer lengths are worked out while
  // the statement executes.
  comm->iUnicodeConnection = 1;
  SQLCursor *plain = nullptr;
  ASSERT_EQ(Run(u"SELECT w, n, b, s", &plain), 0);
  auto *cur = static_cast<SQL5Cursor *>(plain);
  ASSERT_EQ(cur->next(), 0);
  BOOL isNull = -1;
  // Field length 2: 3 units, the last for the terminator.
  unsigned short units[8];
  // The pattern 0x7777 marks units that were not written, so the first one beyond the limit can be
  // checked.
  std::fill(std::begin(units), std::end(units), 0x7777);
  EXPECT_EQ(cur->getWideString(1, units, &isNull), 0);
  EXPECT_EQ(isNull, 0);
  EXPECT_EQ(units[0], u'a');
  EXPECT_EQ(units[1], 0xE9);
  EXPECT_EQ(units[2], 0);
  EXPECT_EQ(units[3], 0x7777);
  // Field length 1 has room for one unit: never half a pair.
  std::fill(std::begin(units), std::end(units), 0x7777);
  // The first character needs two units and only one is free beside the terminator. The result is
  // empty, and the z behind it does not move up.
  EXPECT_EQ(cur->getWideString(4, units, &isNull), 0);
  EXPECT_EQ(units[0], 0);
  EXPECT_EQ(units[1], 0x7777);
  // The ANSI reading of column 2 on a connection without the Unicode flag.
  comm->iUnicodeConnection = 0;
  Column *col = nullptr;
  ASSERT_EQ(comm->getColumn(2, &col), 0);
  // The first mapping, made for wide text, changed uLength from 4 to (4 + 1) * 2 = 10. The field
  // length has to be put back before mapping again, or the new size would be built on 10 and not
  // give 4 + 1 = 5.
  col->uLength = 4;
  EXPECT_EQ(comm->setLogicalTypeInfo(col), 0);
  ASSERT_EQ(col->uLogLength, 5u);
  char text[8];
  memset(text, 0x77, sizeof text);
  EXPECT_EQ(cur->getString(2, text, &isNull), 0);
  // The zero byte ends the text; the rest of the field is zero-filled, then the terminator.
  const char expected[] = {'a', 'b', 0, 0, 0, 0x77};
  EXPECT_EQ(memcmp(text, expected, sizeof expected), 0);
  // BIT: at most 8 bytes behind the length.
  unsigned char bytes[12];
  memset(bytes, 0x77, sizeof bytes);
  // The first two bytes are the count, low byte first: 8 and 0. The value fills bytes 2 to 9, and
  // byte 10 is the first that must stay untouched, although 12 bytes were sent.
  EXPECT_EQ(cur->getBytes(3, bytes, &isNull), 0);
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(memcmp(bytes + 2, "01234567", 8), 0);
  EXPECT_EQ(bytes[10], 0x77);
  EXPECT_EQ(cur->Release(), 0u);
}

// The refusals treat their outputs differently: getConnectionHandle leaves the caller's pointer
// alone, executeImmediate sets the cursor to null, and getRowsAffected writes 0. Preparing needs
// no connection, because nothing is sent until execute.
TEST(CommandWithoutConnection, AnswersFourAndTracesNothing) {
  MYSQLCommand comm;
  MYSQL *handle = reinterpret_cast<MYSQL *>(&comm);
  EXPECT_EQ(comm.getConnectionHandle(&handle), 4);
  EXPECT_EQ(handle, reinterpret_cast<MYSQL *>(&comm));
  std::u16string text = u"SELECT 1";
  SQLCursor *cur = reinterpret_cast<SQLCursor *>(&comm);
  EXPECT_EQ(comm.executeImmediate(reinterpret_cast<unsigned short *>(&text[0]), &cur), 4);
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(comm.prepare(reinterpret_cast<unsigned short *>(&text[0]), 0), 0);
  EXPECT_EQ(comm.execute(&cur), 4);
  int32_t rows = 5;
  EXPECT_EQ(comm.getRowsAffected(&rows), 4);
  EXPECT_EQ(rows, 0);
  comm.sqlTrace("nobody listens", 0);
  EXPECT_EQ(comm.close(), 0);
}

// A Release that is not the last still forgets the bound parameters, but keeps the prepared text.
// The statement has one marker and now no bound value, so execute refuses it before anything
// reaches the server.
TEST_F(CommandFixture, ReleaseClearsTheBoundCountAndKeepsTheResult) {
  std::u16string text = u"SELECT ?";
  ASSERT_EQ(comm->prepare(reinterpret_cast<unsigned short *>(&text[0]), 1), 0);
  comm->uBoundParams = 1;
  comm->AddRef();
  EXPECT_EQ(comm->Release(), 1u);
  EXPECT_EQ(comm->uBoundParams, 0);
  EXPECT_STREQ(comm->pszSQL, "SELECT ?");
  // Starts non-null, so the null expected below shows that a refused execute clears the cursor.
  SQLCursor *cur = reinterpret_cast<SQLCursor *>(this);
  EXPECT_EQ(comm->execute(&cur), 9);
  EXPECT_EQ(cur, nullptr);
  EXPECT_TRUE(g_fake.sent.empty());
}

TEST_F(CommandFixture, FailedAllocationsGiveTwo) {
  g_fake.fields = {Field(MYSQL_TYPE_LONG, 11, 0, 0, 8, "a", "t"),
                   Field(MYSQL_TYPE_LONG, 11, 0, 0, 8, "b", "t")};
  g_fake.fieldCount = 2;
  std::u16string text = u"SELECT a, b FROM t";
  // prepare: the narrow text, the native copy, the kept copy; executeImmediate with a cursor:
  // the narrow text, the cursor (operator new, not counted), the column array, four names.
  for (int n = 1;; ++n) {
    SCOPED_TRACE("prepare, allocation " + std::to_string(n));
    MYSQLCommand *fresh = new MYSQLCommand();
    fresh->AddRef();
    fresh->setConnection(&conn);
    // Armed only now, so that the allocations of the command's own setup are not counted.
    g_failIn = n;
    SQLResult rc = fresh->prepare(reinterpret_cast<unsigned short *>(&text[0]), 0);
    // Has to be read before the counter is reset on the next line, since afterwards both cases
    // look alike.
    const bool failed = g_failIn == 0;
    g_failIn = 0;
    if (!failed) {
      EXPECT_EQ(rc, 0);
      EXPECT_STREQ(fresh->pszSQL, "SELECT a, b FROM t");
      fresh->Release();
      break;
    }
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(fresh->pszSQL, nullptr);
    fresh->Release();
  }
  for (int n = 1;; ++n) {
    SCOPED_TRACE("execute, allocation " + std::to_string(n));
    SQLCursor *cur = nullptr;
    g_failIn = n;
    SQLResult rc = Run(text.c_str(), &cur);
    const bool failed = g_failIn == 0;
    g_failIn = 0;
    if (!failed) {
      EXPECT_EQ(rc, 0);
      if (cur) cur->Release();
      break;
    }
    EXPECT_EQ(rc, 2);
    // Whatever failed, the result set was taken and is released with the cursor.
    if (n > 1) {
      ASSERT_NE(cur, nullptr);
      EXPECT_EQ(comm->MySQLResult, kResult);
      EXPECT_EQ(cur->Release(), 0u);
    }
    EXPECT_EQ(comm->MySQLResult, nullptr);
  }
  // The column array and the four names make five runs that fail after the result was taken, and
  // each of them must have freed it.
  EXPECT_GE(g_fake.freed, 5);
}

// What reaches the escaping of the statement text: the bytes of each value and their count.
std::vector<std::string> g_escaped;
// Passes the bytes on unescaped, so the returned count is simply n.
unsigned long RecordEscape(MYSQL *, char *to, const char *from, unsigned long n) {
  g_escaped.emplace_back(from, n);
  memcpy(to, from, n);
  return n;
}

TEST_F(CommandFixture, AValueWhoseBufferFailsIsNotSet) {
  // A real, zeroed handle: the statement assembly reads the server's mode from it.
  static MYSQL handle;
  memset(&handle, 0, sizeof handle);
  conn.pConnection = &handle;
  // Restores the function in its destructor, because a failed assertion leaves the test early and
  // TearDown does not cover this pointer. The old value is saved by the member initializer, which
  // runs before the constructor body replaces it.
  struct Escape {
    decltype(pmysql_real_escape_string) saved = pmysql_real_escape_string;
    Escape() { pmysql_real_escape_string = RecordEscape; }
    ~Escape() { pmysql_real_escape_string = saved; }
  } escape;
  g_escaped.clear();
  std::u16string sql = u"SELECT ?";
  const std::string shortText = "ab", longText(300, 'x');
  const std::u16string shortWide = u"ab", longWide(300, u'x');
  // Text lengths are in bytes and include the terminator: 2 + 1 = 3 for the short text, (2 + 1) *
  // 2 = 6 for the wide one. A blob has no terminator, so its lengths are 2 and 300.
  struct Case {
    const char *name;
    unsigned short type;
    const void *shortValue, *longValue;
    uint32_t shortLength, longLength;
  } const cases[] = {
      {"text", ltSTRING, shortText.c_str(), longText.c_str(), 3, 301},
      {"wide text", ltWIDESTRING, shortWide.c_str(), longWide.c_str(), 6, 602},
      {"blob", ltBLOB, shortText.data(), longText.data(), 2, 300},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    comm->close();
    ASSERT_EQ(comm->prepare(reinterpret_cast<unsigned short *>(&sql[0]), 1), 0);
    auto set = [&](const void *value, uint32_t length) {
      return comm->setParameter(1, 0, paramIN, c.type, 0, 0, 0, length, const_cast<void *>(value),
                                0);
    };
    ASSERT_EQ(set(c.shortValue, c.shortLength), 0);
    // The longer value needs a new buffer, and the old one is gone when that fails.
    g_failIn = 1;
    EXPECT_EQ(set(c.longValue, c.longLength), ZEL_ERR_NOMEMORY);
    EXPECT_EQ(g_failIn, 0) << "the allocation was reached";
    g_failIn = 0;
    // The short value had been counted as set. The failed replacement must take that back, or
    // execute would go ahead with a parameter that no longer has a buffer.
    EXPECT_EQ(comm->uBoundParams, 0);
    EXPECT_EQ(comm->pParamList[0].ulLength, 0u);
    EXPECT_EQ(comm->execute(nullptr), ZEL_ERR_INVALIDPARAM);
    EXPECT_TRUE(g_fake.sent.empty());
    EXPECT_TRUE(g_escaped.empty());
    // Set again, the value is sent whole.
    ASSERT_EQ(set(c.longValue, c.longLength), 0);
    EXPECT_EQ(comm->execute(nullptr), 0);
    ASSERT_EQ(g_escaped.size(), 1u);
    // The three types end in the same 300 bytes: terminators are not sent, and the wide text has
    // become narrow.
    EXPECT_EQ(g_escaped[0], longText);
    g_escaped.clear();
    g_fake.sent.clear();
  }
}

// Every text of the table through the cursor's getTime, each in a buffer of exactly its length.
TEST_F(CommandFixture, TimeTextsReadThroughTheCursor) {
  g_fake.fields = {Field(MYSQL_TYPE_TIME, 10, 0, 0, 63)};
  g_fake.fieldCount = 1;
  for (const TimeTextCase &c : kTimeTexts) {
    SCOPED_TRACE(c.text);
    // Holds no terminator, so a conversion that relies on one instead of on the length reads
    // outside the buffer.
    std::vector<char> text(c.text, c.text + strlen(c.text));
    static char empty[1] = "";
    // An empty vector may return a null pointer, and a null entry in a row means SQL NULL. The
    // static array keeps an empty text a value.
    char *data[] = {text.empty() ? empty : text.data()};
    unsigned long lengths[] = {text.size()};
    g_fake.rowData = data;
    g_fake.rowLengths = lengths;
    g_fake.rowsLeft = 1;
    SQLCursor *plain = nullptr;
    ASSERT_EQ(Run(u"SELECT t", &plain), 0);
    auto *cur = static_cast<SQL5Cursor *>(plain);
    ASSERT_EQ(cur->next(), 0);
    int32_t ms = -7;
    BOOL isNull = -1;
    EXPECT_EQ(cur->getTime(1, &ms, &isNull), c.rc);
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(cur->Release(), 0u);
  }
}

// Fixed bytes fill exactly the column length: a shorter value is padded with zeros, a longer
// one (which no server sends) is cut. No byte column reads as text.
TEST_F(CommandFixture, FixedBytesFillTheirLengthExactly) {
  g_fake.fields = {Field(MYSQL_TYPE_STRING, 4, BINARY_FLAG, 0, 63),
                   Field(MYSQL_TYPE_STRING, 4, BINARY_FLAG, 0, 63), Field(MYSQL_TYPE_BIT, 8)};
  g_fake.fieldCount = 3;
  static char shortValue[] = "a\0b";
  static char longValue[] = "abcdefgh";
  static char bits[] = "\x01\x02";
  char *data[] = {shortValue, longValue, bits};
  // The first value contains a zero byte, so it has to be taken by its length of 3; as a C string
  // it would end after one character.
  unsigned long lengths[] = {3, 8, 2};
  g_fake.rowData = data;
  g_fake.rowLengths = lengths;
  g_fake.rowsLeft = 1;
  SQLCursor *plain = nullptr;
  ASSERT_EQ(Run(u"SELECT a, b, c", &plain), 0);
  auto *cur = static_cast<SQL5Cursor *>(plain);
  ASSERT_EQ(cur->next(), 0);
  BOOL isNull = -1;
  unsigned char bytes[8];
  memset(bytes, 0x77, sizeof bytes);
  EXPECT_EQ(cur->getBytes(1, bytes, &isNull), 0);
  // Three bytes, one zero of padding, then the untouched marker. Fixed bytes have neither a count
  // in front nor a terminator, so a buffer of 4 is enough. The expected string needs its explicit
  // length because it contains zeros.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 5), std::string("a\0b\0\x77", 5));
  memset(bytes, 0x77, sizeof bytes);
  EXPECT_EQ(cur->getBytes(2, bytes, &isNull), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 5), "abcd\x77");
  // Read as text the bytes would be cut: they are refused whole, with a message naming the
  // ways that read them.
  char text[8];
  memset(text, 0x77, sizeof text);
  isNull = -1;
  EXPECT_EQ(cur->getString(2, text, &isNull), 7);
  // The letter w is 0x77, the value the buffer was filled with.
  EXPECT_EQ(std::string(text, 5), "wwwww") << "a refusal writes nothing";
  ASSERT_NE(comm->pszOwnError, nullptr);
  EXPECT_NE(std::string(comm->pszOwnError).find("BinaryAsText"), std::string::npos);
  isNull = -1;
  EXPECT_EQ(cur->getString(3, text, &isNull), 7);
  EXPECT_NE(comm->pszOwnError, nullptr);
  unsigned short units[8];
  EXPECT_EQ(cur->getWideString(3, units, &isNull), 7);
  EXPECT_EQ(isNull, -1) << "a refusal writes nothing";
  EXPECT_EQ(cur->Release(), 0u);
}

// Kept outside the test because the replaced client function is a plain pointer and cannot carry a
// captured value.
std::string g_longError;
const char *FakeLongError(MYSQL *) { return g_longError.c_str(); }

TEST_F(CommandFixture, MessagesBeyondSixteenBitsAreCutToTheLengthAnnounced) {
  // More than an unsigned short can hold. Plain truncation would announce 70000 - 65536 = 4464;
  // the length must stop at 65535 instead, and the text must stop at the same place.
  g_longError.assign(70000, 'e');
  pmysql_error = FakeLongError;
  struct Case {
    const char *name;
    std::function<SQLResult(unsigned short *)> length;
    std::function<SQLResult(unsigned short *)> text;
  } cases[] = {
      {"command", [&](unsigned short *n) { return comm->getErrorMessageLen(n); },
       [&](unsigned short *t) { return comm->getErrorMessage(t); }},
      {"connection", [&](unsigned short *n) { return conn.getErrorMessageLen(n); },
       [&](unsigned short *t) { return conn.getErrorMessage(t); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned short len = 0;
    ASSERT_EQ(c.length(&len), 0);
    EXPECT_EQ(len, 65535);
    // The host sizes its buffer from the length: the text and its terminator, nothing more.
    std::vector<unsigned short> text(size_t(len) + 1 + 8, 0x5A5A);
    ASSERT_EQ(c.text(text.data()), 0);
    EXPECT_EQ(text[len], 0);
    EXPECT_EQ(text[len - 1], 'e');
    EXPECT_EQ(text[len + 1], 0x5A5A) << "written beyond the length announced";
  }
}

TEST_F(CommandFixture, AParameterOfAnUnknownTypeIsNotCountedAsSet) {
  std::u16string sql(u"SELECT ?");
  ASSERT_EQ(comm->prepare(reinterpret_cast<unsigned short *>(&sql[0]), 1), 0);
  int32_t value = 5;
  // One type number is unknown altogether. The other has a name but is not accepted for
  // parameters.
  for (const unsigned short type : {99, int(ltUINT8)}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(comm->setParameter(1, 0, paramIN, type, 0, 0, 0, sizeof value, &value, 0),
              ZEL_ERR_INVALIDTYPE);
    // The type is checked even when no value is passed, so a null does not slip through with a
    // type that could not be sent.
    EXPECT_EQ(comm->setParameter(1, 0, paramIN, type, 0, 0, 0, 0, nullptr, 1), ZEL_ERR_INVALIDTYPE);
    EXPECT_EQ(comm->uBoundParams, 0);
  }
  SQLCursor *cur = nullptr;
  // With one marker and a bound count still at 0, the statement stops here and nothing reaches the
  // server.
  EXPECT_EQ(comm->execute(&cur), ZEL_ERR_INVALIDPARAM) << "refused, not run with ''";
  EXPECT_TRUE(g_fake.sent.empty());
}

}  // namespace
