// A small host over the driver object interface: loads libzelmysql.so with dlopen, connects in
// Unicode mode, creates a table, fills it, runs a query and prints the rows with the getter each
// column's logical type names. Knows only zel/sqldriver.h and the library file.
//
//   objhost [path/to/libzelmysql.so]
// Server from the environment: ZEL_HOST, ZEL_PORT, ZEL_USER, ZEL_PASSWORD, ZEL_DATABASE;
// ZEL_CLIENT_LIBRARY names the client library (default libmariadb.so.3).
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "zel/sqldriver.h"

namespace {

// Runs a small table round trip through a database driver that is loaded at run time and reached
// only by way of its interface pointers. Settings and SQL start as UTF-8, pass through Wide into a
// Text that owns the UTF-16 buffer, and texts from the driver come back through Utf8. Control goes
// from driver to connection to command to cursor, each object obtained from the one before, and at
// the end they are released in the reverse order. Value turns each cell into text for printing,
// with DateText and DecimalText decoding the two packed forms. The exit status is 0 only when
// exactly three rows were fetched.
std::string Env(const char *name, const char *fallback) {
  const char *v = getenv(name);
  return v && *v ? v : fallback;
}

// UTF-8 to the interface's UTF-16 and back (the example's texts are well formed).
std::u16string Wide(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp = c;
    // n is the number of continuation bytes, which also sets the mask for the lead byte: for "ü"
    // (C3 BC) n is 1, C3 & 1F gives 3, and (3 << 6) | 3C gives U+00FC.
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (n) cp = c & (0x3F >> n);
    // The size check keeps a sequence cut off at the end of the string from reading past it.
    for (int k = 1; k <= n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += n + 1;
    // Code points above the 16-bit range become two units: U+1F375 leaves F375 after the
    // subtraction, giving D83C and DF75.
    if (cp >= 0x10000) {
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string Utf8(const unsigned short *w) {
  std::string out;
  for (; *w; ++w) {
    uint32_t cp = *w;
    // Looking at w[1] stays inside the text, because *w is not the terminator here. A surrogate
    // without its partner is not combined and takes the three-byte branch below.
    if (cp >= 0xD800 && cp <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*++w - 0xDC00);
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Owns the UTF-16 copy that W and L point into, so a pointer is good only while the object lives
// and w is unchanged. An empty text still yields a valid pointer, to the terminator.
struct Text {
  explicit Text(const std::string &s) : w(Wide(s)) {}
  unsigned short *W() { return reinterpret_cast<unsigned short *>(&w[0]); }
  LONGP L() { return reinterpret_cast<LONGP>(W()); }
  std::u16string w;
};

// Asks for the length first, then reads into a zeroed buffer with one unit more, so Utf8 finds a
// terminator.
std::string CommandError(SQLCommand *cmd) {
  unsigned short len = 0;
  cmd->getErrorMessageLen(&len);
  std::vector<unsigned short> text(len + 1u, 0);
  cmd->getErrorMessage(text.data());
  return Utf8(text.data());
}

// Day number (1 January of year 1 is day 1) as yyyy-mm-dd.
std::string DateText(int32_t day) {
  // Moves the origin to 1 March of year 0, so that a leap day falls at the end of its counting
  // year. Day 1 gives z = 306, era 0, yoe 0, doy 306, mp 10, and so d = 1 and m = 1.
  int64_t z = int64_t(day) - 1 - 719162 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  char buffer[48];
  // January and February belong to the previous March-based year, hence the added one: day 1 has
  // yoe 0 and m 1 and prints 0001-01-01.
  snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", (long long)(yoe + era * 400 + (m <= 2)),
           (long long)m, (long long)d);
  return buffer;
}

// Digits are packed two to a byte, high half first; the low six bits of iSignSpecialPlaces hold
// the scale and bit 128 the sign. Bytes 12 90 with precision 4 and scale 2 put the point before
// digit 2: 12.90.
std::string DecimalText(const FMTBcd &b) {
  const int scale = b.iSignSpecialPlaces & 63;
  std::string out = (b.iSignSpecialPlaces & 128) ? "-" : "";
  for (int i = 0; i < b.iPrecision && i < 64; ++i) {
    if (i == b.iPrecision - scale) out += '.';
    out += char('0' + ((i % 2) ? (b.iFraction[i / 2] & 15) : (b.iFraction[i / 2] >> 4)));
  }
  return out;
}

// One value of the current row as text, read with the getter its logical type names.
std::string Value(SQL5Cursor *cur, unsigned short col) {
  unsigned short type = 0, sub = 0;
  uint32_t length = 0;
  cur->getColumnType(col, &type, &sub);
  cur->getColumnLength(col, &length);
  // Stays 0 in the default branch, which calls no getter, so an unhandled type shows its number
  // rather than NULL.
  BOOL isNull = 0;
  char buffer[64];
  std::string out;
  switch (type) {
    case ltINT8: {
      signed char v;
      cur->getInt8(col, &v, &isNull);
      out = std::to_string(v);
      break;
    }
    case ltINT16:
    case ltBOOL: {
      short v;
      cur->getShort(col, &v, &isNull);
      out = std::to_string(v);
      break;
    }
    case ltINT32: {
      int32_t v;
      cur->getLong(col, &v, &isNull);
      out = std::to_string(v);
      break;
    }
    case ltINT64: {
      int64_t v;
      cur->getInt64(col, &v, &isNull);
      out = std::to_string(v);
      break;
    }
    case ltDOUBLE: {
      double v;
      cur->getDouble(col, &v, &isNull);
      snprintf(buffer, sizeof buffer, "%g", v);
      out = buffer;
      break;
    }
    case ltSINGLE: {
      float v;
      cur->getSingle(col, &v, &isNull);
      snprintf(buffer, sizeof buffer, "%g", v);
      out = buffer;
      break;
    }
    case ltBCD: {
      FMTBcd v;
      cur->getBcd(col, &v, &isNull);
      out = DecimalText(v);
      break;
    }
    case ltDATE: {
      int32_t v;
      cur->getDate(col, &v, &isNull);
      out = DateText(v);
      break;
    }
    case ltTIME: {
      int32_t v;
      cur->getTime(col, &v, &isNull);
      // The value is in milliseconds since midnight: 37230000 gives 10:20:30. Fractions of a
      // second are dropped.
      snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", v / 3600000, v / 60000 % 60, v / 1000 % 60);
      out = buffer;
      break;
    }
    case ltTIMESTAMP: {
      SQLLTIMESTAMP v;
      cur->getTimeStamp(col, &v, &isNull);
      snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", v.year, v.month, v.day,
               v.hour, v.minute, v.second);
      out = buffer;
      break;
    }
    case ltWIDESTRING: {
      // The column length is taken as bytes, so half of it is the number of UTF-16 units, plus one
      // for the terminator.
      std::vector<unsigned short> v(length / 2 + 1, 0);
      cur->getWideString(col, v.data(), &isNull);
      out = Utf8(v.data());
      break;
    }
    case ltSTRING: {
      std::vector<char> v(length + 1, 0);
      cur->getString(col, v.data(), &isNull);
      out = v.data();
      break;
    }
    case ltBLOB: {
      // The size has to be known before the buffer can be made, so a blob takes two calls, the
      // second skipped for NULL. Binary data is shown as a byte count, other blobs as their text.
      uint32_t size = 0;
      cur->getBlobSize(col, &size, &isNull);
      std::string v(size, '\0');
      if (!isNull) cur->getBlob(col, &v[0], &isNull, size);
      out = sub == subBINARY ? std::to_string(size) + " bytes" : v;
      break;
    }
    default:
      out = "(type " + std::to_string(type) + ")";
  }
  return isNull ? "NULL" : out;
}

// Returns 1 so that main can report and leave in one statement.
int Fail(const std::string &what) {
  fprintf(stderr, "objhost: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string driverLib = argc > 1 ? argv[1] : ZEL_DEFAULT_DRIVER;
  // RTLD_NOW makes unresolved symbols fail here, where dlerror can explain them, instead of at a
  // later call. The library stays loaded until exit because the code of every driver object lives
  // in it.
  void *lib = dlopen(driverLib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return Fail(dlerror());
  auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
  if (!entry) return Fail("no getSQLDriverMYSQL in " + driverLib);

  std::string clientLib = Env("ZEL_CLIENT_LIBRARY", "libmariadb.so.3");
  SQLDriver *drv = nullptr;
  if (SQLResult rc = entry(&clientLib[0], nullptr, &drv))
    return Fail("cannot bind " + clientLib + ", result " + std::to_string(rc));
  // The interface version this host speaks.
  char version[128] = {0};
  short versionLen = 0;
  drv->getOption(eDrvVersion, reinterpret_cast<pLONGP>(version), sizeof version, &versionLen);
  // Hands back the text just read from the driver, so the getOption call must come first. These
  // two options use char text, unlike the UTF-16 connection options.
  drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));

  SQLConnection *conn = nullptr;
  if (SQLResult rc = drv->getSQLConnection(&conn))
    return Fail("no connection, result " + std::to_string(rc));
  // Named objects rather than temporaries, so the buffers behind the raw pointers outlast the
  // connect call.
  Text host(Env("ZEL_HOST", "127.0.0.1")), port(Env("ZEL_PORT", "3306")), charset("utf8mb4");
  conn->setOption(eConnHostName, host.L());
  conn->setOption(eConnServerPort, port.L());
  conn->setOption(eConnServerCharSet, charset.L());
  Text db(Env("ZEL_DATABASE", "test")), user(Env("ZEL_USER", "root")),
      password(Env("ZEL_PASSWORD", ""));
  if (SQLResult rc = conn->connect(db.W(), user.W(), password.W())) {
    // No command exists yet, so the message is read from the connection itself.
    unsigned short len = 0;
    conn->getErrorMessageLen(&len);
    std::vector<unsigned short> text(len + 1u, 0);
    conn->getErrorMessage(text.data());
    return Fail("connect failed (" + std::to_string(rc) + "): " + Utf8(text.data()));
  }
  // One buffer serves both ways: the property name goes in as UTF-16, its terminator included
  // since sizeof counts it, and the value is read from the same place.
  std::vector<unsigned short> product(64, 0);
  const char name[] = "ProductVersion";
  for (size_t i = 0; i < sizeof name; ++i) product[i] = static_cast<unsigned char>(name[i]);
  conn->getOption(eConnGetVendorProperty, reinterpret_cast<pLONGP>(product.data()), 63, nullptr);
  printf("connected to %s:%s, server %s\n", Env("ZEL_HOST", "127.0.0.1").c_str(),
         Env("ZEL_PORT", "3306").c_str(), Utf8(product.data()).c_str());

  SQLCommand *cmd = nullptr;
  conn->getSQLCommand(&cmd);
  // The order matters: dropping a leftover table first lets CREATE succeed and keeps the final
  // count at three. The rows include a NULL, umlauts, Japanese and an emoji, which exercise both
  // text conversions.
  const char *statements[] = {
      "DROP TABLE IF EXISTS objhost_items",
      "CREATE TABLE objhost_items (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(8,2), "
      "weight DOUBLE, added DATE, updated DATETIME, note TEXT)",
      "INSERT INTO objhost_items VALUES "
      "(1, 'Kaffeebohnen', 12.90, 1.0, '2024-03-05', '2024-03-05 10:20:30', 'fair trade'), "
      "(2, 'Grüße aus Köln', 3.50, 0.25, '2024-04-01', '2024-04-01 08:00:00', NULL), "
      "(3, '日本茶', 24.00, 0.1, '2024-05-17', '2024-05-17 17:45:00', 'sencha 🍵')",
  };
  for (const char *sql : statements) {
    Text text(sql);
    SQLCursor *none = nullptr;
    if (SQLResult rc = cmd->executeImmediate(text.W(), &none))
      return Fail(std::string(sql) + " failed (" + std::to_string(rc) + "): " + CommandError(cmd));
    int32_t rows = 0;
    cmd->getRowsAffected(&rows);
    printf("%-.60s ... %d row(s)\n", sql, rows);
  }

  Text query("SELECT id, name, price, weight, added, updated, note FROM objhost_items ORDER BY id");
  if (SQLResult rc = cmd->prepare(query.W(), 0)) return Fail("prepare " + std::to_string(rc));
  SQLCursor *plain = nullptr;
  if (SQLResult rc = cmd->execute(&plain))
    return Fail("query failed (" + std::to_string(rc) + "): " + CommandError(cmd));
  // Value needs the SQL5Cursor getters. The cast checks nothing at run time, so it relies on the
  // driver's cursors implementing that interface.
  SQL5Cursor *cur = static_cast<SQL5Cursor *>(plain);

  unsigned short columns = 0;
  cur->getColumnCount(&columns);
  std::string header;
  // Columns are numbered from 1 in this interface.
  for (unsigned short c = 1; c <= columns; ++c) {
    unsigned short len = 0;
    cur->getColumnNameLength(c, &len);
    std::vector<unsigned short> colName(len, 0);
    cur->getColumnName(c, colName.data());
    header += (c > 1 ? " | " : "") + Utf8(colName.data());
  }
  printf("\n%s\n", header.c_str());
  int rows = 0;
  // Any nonzero result ends the loop, an error as well as the end of the rows; a short read then
  // shows in the exit status through the row count.
  while (cur->next() == 0) {
    std::string line;
    for (unsigned short c = 1; c <= columns; ++c) line += (c > 1 ? " | " : "") + Value(cur, c);
    printf("%s\n", line.c_str());
    ++rows;
  }
  printf("(%d rows)\n", rows);

  cur->Release();  // also closes the command's result
  Text drop("DROP TABLE objhost_items");
  SQLCursor *none = nullptr;
  // Reuses the command, which is why the cursor is released before it. The result is ignored, as
  // this is only cleanup and the exit status depends on the rows alone.
  cmd->executeImmediate(drop.W(), &none);
  cmd->close();
  cmd->Release();
  conn->disconnect();
  conn->Release();
  drv->Release();
  return rows == 3 ? 0 : 1;
}
