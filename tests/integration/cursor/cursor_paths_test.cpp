// The binary path against the text path: a table of every column type with extreme values,
// NULLs and fractional seconds, and expressions of every kind, read through every getter and
// every column description on both paths, stored and streamed; each call must answer the same,
// byte for byte.
#include <gtest/gtest.h>
#include <string.h>

#include <tuple>

#include "cursorenv.h"

namespace curtest {
namespace {

using objenv::Path;

// A column type and the three literals stored in it. SetUpTestSuite indexes values 0 to 2 without
// a check, so a case with fewer would read past the vector, and a fourth would never be inserted.
struct ColumnCase {
  const char *sqlType;
  std::vector<const char *> values;  // SQL literals, one row each; NULL follows in a row of its own
};

// The position in this table names the column: entry 0 becomes c0, entry 1 becomes c1. A type that
// needs more than three values gets a further entry, as FLOAT, DOUBLE and TIME do, and one with
// fewer repeats a value, as BIT(1) does with b'1'.
const ColumnCase kColumns[] = {
    {"TINYINT", {"-128", "127", "0"}},
    {"TINYINT UNSIGNED", {"255", "0", "128"}},
    {"SMALLINT", {"-32768", "32767", "-1"}},
    {"SMALLINT UNSIGNED ZEROFILL", {"65535", "7", "0"}},
    {"MEDIUMINT", {"-8388608", "8388607", "0"}},
    {"MEDIUMINT UNSIGNED", {"16777215", "0", "1"}},
    {"INT", {"-2147483648", "2147483647", "0"}},
    {"INT UNSIGNED", {"4294967295", "2147483648", "0"}},
    {"BIGINT", {"-9223372036854775808", "9223372036854775807", "0"}},
    {"BIGINT UNSIGNED", {"18446744073709551615", "9223372036854775808", "0"}},
    {"DECIMAL(65,30)",
     {"99999999999999999999999999999999999.999999999999999999999999999999",
      "-0.000000000000000000000000000001", "0"}},
    {"DECIMAL(10,2) UNSIGNED", {"12345678.90", "0.05", "0"}},
    {"DECIMAL(5,0)", {"-99999", "1", "0"}},
    {"FLOAT", {"3.14159274", "-3.40282e38", "1.17549e-38"}},
    {"FLOAT", {"16777217", "0.1", "-0"}},
    {"FLOAT(7,3)", {"1234.5678", "-0.0005", "0.001"}},
    {"DOUBLE", {"0.1e0 + 0.2e0", "-1.7976931348623157e308", "4.9406564584124654e-324"}},
    {"DOUBLE", {"1e0 / 3", "2.2250738585072014e-308", "123456789012345678"}},
    {"DOUBLE(10,2)", {"1.005", "-12345678.994", "0"}},
    {"DOUBLE UNSIGNED ZEROFILL", {"1e15", "0.5", "0"}},
    {"DATE", {"'0001-01-01'", "'9999-12-31'", "'0000-00-00'"}},
    {"DATETIME", {"'1000-01-01 00:00:00'", "'9999-12-31 23:59:59'", "'0000-00-00 00:00:00'"}},
    {"DATETIME(6)",
     {"'2024-03-05 10:20:30.123456'", "'9999-12-31 23:59:59.999999'", "'2000-01-01 00:00:00'"}},
    {"DATETIME(3)", {"'2024-03-05 10:20:30.5'", "'1970-01-01 00:00:00.001'", "'2000-02-29'"}},
    {"TIMESTAMP(6) NULL", {"'1970-01-01 00:00:01.000001'", "'2038-01-19 03:14:07.999999'",
                           "'2000-02-29 12:00:00'"}},
    {"TIME", {"'00:00:00'", "'23:59:59'", "'-01:02:03'"}},
    {"TIME", {"'838:59:59'", "'-838:59:59'", "'24:00:00'"}},
    {"TIME(6)", {"'12:34:56.789012'", "'-00:00:00.5'", "'100:00:00.000001'"}},
    {"TIME(2)", {"'00:00:00.25'", "'23:59:59.99'", "'00:00:01'"}},
    {"YEAR", {"2155", "1901", "0"}},
    {"CHAR(10)", {"'abcdefghij'", "_utf8mb4 X'4772C3BCC39F6520E282AC'", "''"}},
    {"VARCHAR(40)", {"_utf8mb4 X'F09F9880206E756C6C0061'", "' spaces '", "''"}},
    {"TINYTEXT", {"'tiny'", "''", "_utf8mb4 X'C3A9'"}},
    {"TEXT", {"'line1\\nline2'", "''", "REPEAT('x', 3000)"}},
    {"LONGTEXT", {"REPEAT('long', 20000)", "'a'", "''"}},
    {"BINARY(4)", {"X'00010203'", "'ab'", "X'FFFFFFFF'"}},
    {"VARBINARY(10)", {"X'00FF00'", "''", "'bin'"}},
    {"BLOB", {"X'FF00807F'", "''", "REPEAT(X'00FF', 40000)"}},
    {"BIT(1)", {"b'1'", "b'0'", "b'1'"}},
    {"BIT(64)", {"b'1111111111111111111111111111111111111111111111111111111111111111'",
                 "b'0'", "X'8001020304050607'"}},
    {"ENUM('a','b','\xC3\xBC')", {"'\xC3\xBC'", "'a'", "''"}},
    {"SET('x','y','z')", {"'x,z'", "''", "'y'"}},
};

// Expressions, whose types the server works out on each path by itself.
const char *const kExpressions[] = {
    "1", "-1.5", "1e0 / 3", "CAST(1.25 AS FLOAT)", "2.5e-5 * 3", "NULL", "'text'",
    "_utf8mb4 X'E282AC'", "X'00FF'", "CAST('2024-03-05' AS DATE)", "TIMESTAMP'2024-03-05 10:20:30.5'",
    "CAST('-12:00:00.25' AS TIME(2))", "18446744073709551615", "-9223372036854775808",
    "CAST(18446744073709551615 AS UNSIGNED)", "123456789.123456789", "9.99e307 * 10",
    "COUNT(*)", "1 + 'x'", "(SELECT 1 UNION SELECT 2)", "SUM(1.5)", "AVG(2)", "CONCAT('a', 1)", "YEAR('2024-01-01')", "b'101'",
    "DATE_ADD('2024-01-31', INTERVAL 1 MONTH)", "SEC_TO_TIME(3661.5)", "0.1e0 + 0.2e0",
    "CAST(0.1 AS DOUBLE)", "1e-7", "100000000000000000000e0", "CAST(3 AS SIGNED)",
};

// What one call answered: its code, the null flag and every byte it wrote.
std::string Answer(SQLResult rc, BOOL isNull, const void *data, size_t size) {
  return std::to_string(rc) + "/" + std::to_string(isNull) + "/" +
         std::string(static_cast<const char *>(data), size);
}

// Every getter and every description of every column of the current row, in one text.
std::vector<std::string> ReadAll(SQL5Cursor *cur, unsigned short columns) {
  // Each column adds 16 entries: one description, 14 getters through call, then getBlob. One past
  // the last column is read too, so a result of one column gives 32 entries. Entry 20 is therefore
  // column 20 / 16 + 1 = 2 and, at offset 4, its getLong, which helps to place a reported
  // mismatch.
  std::vector<std::string> out;
  for (unsigned short c = 1; c <= columns + 1; ++c) {  // one past the end as well
    std::string d;
    unsigned short type = 0, sub = 0, nameLength = 0;
    uint32_t length = 0;
    short precision = 0, scale = 0;
    BOOL nullable = 0, autoIncrement = 0, searchable = 0, readOnly = 0;
    d += std::to_string(cur->getColumnType(c, &type, &sub)) + ":" + std::to_string(type) + "." +
         std::to_string(sub);
    d += " " + std::to_string(cur->getColumnLength(c, &length)) + ":" + std::to_string(length);
    d += " " + std::to_string(cur->getColumnPrecision(c, &precision)) + ":" +
         std::to_string(precision);
    d += " " + std::to_string(cur->getColumnScale(c, &scale)) + ":" + std::to_string(scale);
    d += " " + std::to_string(cur->isNullable(c, &nullable)) + std::to_string(nullable);
    d += " " + std::to_string(cur->isAutoIncrement(c, &autoIncrement)) +
         std::to_string(autoIncrement);
    d += " " + std::to_string(cur->isSearchable(c, &searchable)) + std::to_string(searchable);
    d += " " + std::to_string(cur->isReadOnly(c, &readOnly)) + std::to_string(readOnly);
    if (cur->getColumnNameLength(c, &nameLength) == 0) {
      std::vector<unsigned short> name(nameLength + 1u, 0);
      cur->getColumnName(c, name.data());
      d += " " + zeltest::utf8(name.data());
    }
    out.push_back(d);

    // Each getter writes into a buffer larger than the column says, filled with a pattern,
    // so that bytes written beyond the value show too.
    const size_t room = length + 64;
    auto call = [&](const char *name, auto &&get) {
      // A fresh buffer per call keeps one getter's bytes out of the next one's answer. Past the
      // last column length may stay 0, and the 64 bytes of room then still hold the fixed-size
      // values such as FMTBcd.
      std::vector<unsigned char> buffer(room, 0x5A);
      // Neither 0 nor 1, so a getter that leaves the flag alone shows as 7.
      BOOL isNull = 7;
      SQLResult rc = get(buffer.data(), &isNull);
      out.push_back(std::string(name) + " " + Answer(rc, isNull, buffer.data(), buffer.size()));
    };
    call("getString", [&](void *p, BOOL *n) { return cur->getString(c, (char *)p, n); });
    call("getWideString",
         [&](void *p, BOOL *n) { return cur->getWideString(c, (unsigned short *)p, n); });
    call("getShort", [&](void *p, BOOL *n) { return cur->getShort(c, (short *)p, n); });
    call("getLong", [&](void *p, BOOL *n) { return cur->getLong(c, (int32_t *)p, n); });
    call("getInt64", [&](void *p, BOOL *n) { return cur->getInt64(c, (int64_t *)p, n); });
    call("getInt8", [&](void *p, BOOL *n) { return cur->getInt8(c, (signed char *)p, n); });
    call("getDouble", [&](void *p, BOOL *n) { return cur->getDouble(c, (double *)p, n); });
    call("getSingle", [&](void *p, BOOL *n) { return cur->getSingle(c, (float *)p, n); });
    call("getBcd", [&](void *p, BOOL *n) { return cur->getBcd(c, (FMTBcd *)p, n); });
    call("getTimeStamp",
         [&](void *p, BOOL *n) { return cur->getTimeStamp(c, (SQLLTIMESTAMP *)p, n); });
    call("getTime", [&](void *p, BOOL *n) { return cur->getTime(c, (int32_t *)p, n); });
    call("getDate", [&](void *p, BOOL *n) { return cur->getDate(c, (int32_t *)p, n); });
    call("getBytes", [&](void *p, BOOL *n) { return cur->getBytes(c, (unsigned char *)p, n); });
    // Kept outside the call because getBlob below needs it; it stays 0 if getBlobSize fails
    // without writing it.
    uint32_t size = 0;
    call("getBlobSize", [&](void *p, BOOL *n) {
      SQLResult rc = cur->getBlobSize(c, &size, n);
      // getBlobSize writes to size and not to the buffer, so the number is copied in for Answer to
      // record.
      memcpy(p, &size, sizeof size);
      return rc;
    });
    // Eight pattern bytes follow the announced size, so a getBlob that writes more than size bytes
    // changes the text. With size 0 the buffer still has an address to pass.
    std::vector<unsigned char> blob(size + 8u, 0x5A);
    BOOL isNull = 7;
    SQLResult rc = cur->getBlob(c, blob.data(), &isNull, size);
    out.push_back("getBlob " + Answer(rc, isNull, blob.data(), blob.size()));
  }
  return out;
}

// Every row of a statement read whole on one path; the trace tells which path ran it.
struct Reading {
  // Entry 0 holds the code and message of the execution, entry 1 the column count; the fetched
  // rows follow, and last a reading made after next stopped. Without a cursor entry 0 stands
  // alone.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> trace;
  int next = -1;  // what next answered after the last row
};

// Runs one statement on a connection of its own, so the chosen path and the trace belong to this
// reading alone. UsePath comes before the command is made, and the log is installed after both,
// ahead of the first statement call.
Reading Read(const Profile &profile, Path path, const std::string &sql, bool prepared) {
  Reading r;
  Connection conn;
  EXPECT_EQ(conn.Connect(profile), 0);
  EXPECT_EQ(conn.UsePath(path), 0);
  Command cmd(conn.p);
  TraceLog log;
  log.Install(conn.p);
  Cursor cur;
  SQLResult rc = prepared ? cmd.Prepare(sql, 0) : 0;
  if (rc == 0) rc = prepared ? cmd.Execute(&cur) : cmd.Run(sql, &cur);
  // A failure is part of the answer: its code and message.
  r.rows.push_back({std::to_string(rc), rc ? cmd.Error() : ""});
  // Copied here for the return without a cursor, and again after the rows, because fetching may
  // add calls.
  r.trace = log.texts;
  if (!cur.p) return r;
  unsigned short columns = 0;
  cur.p->getColumnCount(&columns);
  r.rows.push_back({std::to_string(columns)});
  // The limit of ten ends the loop should next go on answering 0. The table has four rows, so the
  // fifth next fails and its code is what r.next keeps.
  for (int i = 0; i < 10 && (r.next = cur.p->next()) == 0; ++i)
    r.rows.push_back(ReadAll(cur.p, columns));
  // The getters once more after the last row, and past the end of the rows.
  r.rows.push_back(ReadAll(cur.p, columns));
  r.trace = log.texts;
  log.Remove(conn.p);
  return r;
}

bool Ran(const Reading &r, const std::string &call) {
  return std::find(r.trace.begin(), r.trace.end(), call) != r.trace.end();
}

// The text profiles; each is read on its own path and on the binary one.
std::vector<Profile> TextProfiles() {
  std::vector<Profile> out;
  for (const Profile &p : Profiles())
    if (!p.binary) out.push_back(p);
  return out;
}

// The table is built once for the suite and shared by its tests, which is possible because they
// just select from it. A test that changes rows would alter what later ones read.
class PathsTest : public ::testing::TestWithParam<Profile> {
 protected:
  static void SetUpTestSuite() {
    // Set before the first assertion: TearDownTestSuite dereferences the pointer whenever it can
    // connect, even if the connection here failed.
    table = new std::string(Unique("cur_paths"));
    Connection conn;
    ASSERT_EQ(conn.Connect(true), 0);
    Command cmd(conn.p);
    std::string create = "CREATE TABLE " + *table + " (id INT PRIMARY KEY AUTO_INCREMENT";
    for (size_t i = 0; i < std::size(kColumns); ++i)
      create += ", c" + std::to_string(i) + " " + kColumns[i].sqlType;
    cmd.Ok("DROP TABLE IF EXISTS " + *table);
    cmd.Ok(create + ") CHARACTER SET utf8mb4");
    // Zero dates and out-of-range values are stored as the server stores them without strict
    // checks.
    cmd.Ok("SET SESSION sql_mode = ''");
    // Literal n of each case, counted from 0, goes into the row with id n + 1 as raw SQL, so
    // REPEAT('x', 3000) is worked out by the server.
    for (size_t row = 0; row < 3; ++row) {
      std::string insert = "INSERT INTO " + *table + " VALUES (" + std::to_string(row + 1);
      for (const ColumnCase &c : kColumns) insert += std::string(", ") + c.values[row];
      cmd.Ok(insert + ")");
    }
    // The row with id 4 is NULL in each case column. TIMESTAMP is declared NULL in kColumns for
    // this row, since a timestamp column that does not allow NULL may store the current time
    // instead.
    std::string nulls = "INSERT INTO " + *table + " VALUES (4";
    for (size_t i = 0; i < std::size(kColumns); ++i) nulls += ", NULL";
    cmd.Ok(nulls + ")");
  }
  static void TearDownTestSuite() {
    Connection conn;
    if (conn.Connect(false) == 0) {
      Command cmd(conn.p);
      cmd.Run("DROP TABLE IF EXISTS " + *table);
    }
    delete table;
    table = nullptr;
  }
  static std::string *table;
};
std::string *PathsTest::table = nullptr;

// The sizes are asserted first because the loops index both readings alike. In a failure message
// rows 0 and 1 are the status and column count, so row 2 item 20 is getLong of column 2 in the
// first fetched row.
void ExpectSame(const Reading &text, const Reading &binary) {
  ASSERT_EQ(text.rows.size(), binary.rows.size());
  EXPECT_EQ(text.next, binary.next);
  for (size_t r = 0; r < text.rows.size(); ++r) {
    ASSERT_EQ(text.rows[r].size(), binary.rows[r].size()) << "row " << r;
    for (size_t i = 0; i < text.rows[r].size(); ++i)
      EXPECT_EQ(text.rows[r][i], binary.rows[r][i]) << "row " << r << " item " << i;
  }
}

TEST_P(PathsTest, EveryGetterOfEveryColumnTypeAnswersAsOnTheTextPath) {
  const std::string sql = "SELECT * FROM " + *table + " ORDER BY id";
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepare and execute" : "executeImmediate");
    Reading text = Read(GetParam(), Path::kText, sql, prepared);
    Reading binary = Read(GetParam(), Path::kBinary, sql, prepared);
    // The trace proves that the two readings took different paths; two readings on the same path
    // would agree and show nothing. The text reading makes no statement handle even when it is
    // prepared.
    EXPECT_FALSE(Ran(text, objenv::trace::kStmtInit));
    EXPECT_TRUE(Ran(binary, prepared ? objenv::trace::kStmtExecute
                                     : objenv::trace::kStmtExecuteDirect));
    EXPECT_FALSE(Ran(binary, objenv::trace::kRealQuery));
    // A stored binary result is taken with this call and a streamed one does without it, so the
    // profile's setting must hold on the binary path too.
    EXPECT_EQ(Ran(binary, objenv::trace::kStmtStoreResult), !GetParam().streamed);
    // Status, column count, four table rows and the reading after the end: 1 + 1 + 4 + 1.
    EXPECT_EQ(text.rows.size(), 7u);
    ExpectSame(text, binary);
  }
}

TEST_P(PathsTest, EveryGetterOfExpressionsAnswersAsOnTheTextPath) {
  for (const char *expression : kExpressions) {
    SCOPED_TRACE(expression);
    // One table row is enough and keeps aggregates simple: COUNT(*) gives 1 and SUM(1.5) gives
    // 1.5. (SELECT 1 UNION SELECT 2) returns two rows where one value is allowed, so the server
    // refuses it, and the readings must then agree on the failure.
    const std::string sql = std::string("SELECT ") + expression + " FROM " + *table +
                            " WHERE id = 1";
    Reading text = Read(GetParam(), Path::kText, sql, true);
    Reading binary = Read(GetParam(), Path::kBinary, sql, true);
    EXPECT_TRUE(Ran(binary, objenv::trace::kStmtExecute));
    ExpectSame(text, binary);
  }
}

INSTANTIATE_TEST_SUITE_P(Connections, PathsTest, ::testing::ValuesIn(TextProfiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace curtest
