// Reading results: the raw client library (mysql_store_result or mysql_use_result,
// mysql_fetch_row and text-to-value conversions doing the cursor's work, rawconv.h) against the driver's
// cursor getters, on the same rows of mixed types.
//
// First the stored reading alone, in one process, in alternating blocks: both CPU times, their
// ratio (driver / raw), and what one call through the object interface costs by itself, the
// part of the difference no driver code can remove. Then the eight ways, stored and streamed,
// raw and driver, on the text protocol and on the binary one (mysql_stmt_execute with natively
// bound results for the raw reading, the connection's "prepare sql" for the driver), each round
// in a fresh process of its own (so that each peak RSS is its own), the ways interleaved round
// by round: medians of total time (query to last row and close), CPU time and peak RSS, and
// their ratios; a server-side cursor of 1000 rows a fetch (ResultMode=Cursor), raw and driver,
// against the binary streamed reading, in rounds of its own. Last, what closing a streamed
// result early costs when the rest is read and dropped, against a KILL QUERY from a second
// connection, and what closing a cursor after its first row costs.
//
//   bench_fetch [rows [mode-rows ...]]   default: 200000 200000 2000000
// ZEL_BENCH_FLAT_ONLY=1: only the flat ways with wide strings, at each mode size.
// Uses the server named by ZEL_TEST_SERVER_FILE, or starts its own with scripts/local-server.
#include <dlfcn.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "rawconv.h"
#include "zel/sqldriver.h"
#include "zel/zel.h"
#include "../common/benchdriver.h"

namespace {

// The cursor ways: the rows a server-side cursor sends per round trip.
constexpr unsigned long kFetchSize = 1000;
const char kCursorSettings[] = "ResultMode=Cursor,FetchSize=1000";

// Wall time for the whole statement; the thread's CPU time for reading, so that the machine's
// other work does not decide the ratio.
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void Die(const std::string &what) {
  fprintf(stderr, "bench_fetch: %s\n", what.c_str());
  exit(1);
}

std::map<std::string, std::string> ReadEnvFile(const std::string &path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (values.empty()) Die("cannot read " + path);
  return values;
}

struct Client {
  decltype(&mysql_init) init;
  decltype(&mysql_options) options;
  decltype(&mysql_real_connect) connect;
  decltype(&mysql_real_query) query;
  decltype(&mysql_store_result) store;
  decltype(&mysql_use_result) use;
  decltype(&mysql_thread_id) threadId;
  decltype(&mysql_fetch_row) fetchRow;
  decltype(&mysql_fetch_lengths) fetchLengths;
  decltype(&mysql_fetch_field) fetchField;
  decltype(&mysql_num_fields) numFields;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
  decltype(&mysql_stmt_init) stmtInit;
  decltype(&mariadb_stmt_execute_direct) stmtExecuteDirect;
  decltype(&mysql_stmt_store_result) stmtStore;
  decltype(&mysql_stmt_bind_result) stmtBindResult;
  decltype(&mysql_stmt_fetch) stmtFetch;
  decltype(&mysql_stmt_free_result) stmtFreeResult;
  decltype(&mysql_stmt_close) stmtClose;
  decltype(&mysql_stmt_error) stmtError;
  decltype(&mysql_stmt_attr_set) stmtAttrSet;
  decltype(&mysql_stmt_result_metadata) stmtMetadata;
};

template <typename F>
void Bind(void *lib, F &f, const char *name) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  if (!f) Die(std::string("missing ") + name);
}

Client LoadClient(const std::string &file) {
  void *lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) Die(dlerror());
  Client c;
  Bind(lib, c.init, "mysql_init");
  Bind(lib, c.options, "mysql_options");
  Bind(lib, c.connect, "mysql_real_connect");
  Bind(lib, c.query, "mysql_real_query");
  Bind(lib, c.store, "mysql_store_result");
  Bind(lib, c.use, "mysql_use_result");
  Bind(lib, c.threadId, "mysql_thread_id");
  Bind(lib, c.fetchRow, "mysql_fetch_row");
  Bind(lib, c.fetchLengths, "mysql_fetch_lengths");
  Bind(lib, c.fetchField, "mysql_fetch_field");
  Bind(lib, c.numFields, "mysql_num_fields");
  Bind(lib, c.freeResult, "mysql_free_result");
  Bind(lib, c.error, "mysql_error");
  Bind(lib, c.close, "mysql_close");
  Bind(lib, c.stmtInit, "mysql_stmt_init");
  Bind(lib, c.stmtExecuteDirect, "mariadb_stmt_execute_direct");
  Bind(lib, c.stmtStore, "mysql_stmt_store_result");
  Bind(lib, c.stmtBindResult, "mysql_stmt_bind_result");
  Bind(lib, c.stmtFetch, "mysql_stmt_fetch");
  Bind(lib, c.stmtFreeResult, "mysql_stmt_free_result");
  Bind(lib, c.stmtClose, "mysql_stmt_close");
  Bind(lib, c.stmtError, "mysql_stmt_error");
  Bind(lib, c.stmtAttrSet, "mysql_stmt_attr_set");
  Bind(lib, c.stmtMetadata, "mysql_stmt_result_metadata");
  return c;
}

struct Server {
  std::string host, user, password, database;
  unsigned port = 0;
};

// The values of one row fold into this, cheaply; both ways must arrive at the same sum.
struct Checksum {
  uint64_t sum = 0;
  void Add(uint64_t v) { sum = sum * 1000003 + v; }
  void Add(const FMTBcd &b) {
    uint64_t head[2];
    memcpy(head, &b, sizeof head);
    Add(head[0]);
    Add(head[1]);
  }
  void Add(const SQLLTIMESTAMP &ts) {
    uint64_t words[2];
    memcpy(words, &ts, sizeof words);
    Add(words[0]);
    Add(words[1]);
  }
  void Add(const char *text, size_t n) {
    uint64_t word = 0;
    memcpy(&word, text, n < 8 ? n : 8);
    Add(word ^ n);
  }
};

const char kColumns[] = "id, big, d, price, name, made, day, t, flag";

// A wide name added as the narrow one is (the names are ASCII), so that every way's checksum is
// the same.
void AddNarrowed(Checksum *check, const unsigned short *units, size_t n) {
  char text[256];
  for (size_t i = 0; i < n && i < sizeof text - 1; ++i) text[i] = char(units[i]);
  text[n < sizeof text - 1 ? n : sizeof text - 1] = 0;
  check->Add(text, strlen(text));
}

// The raw reading: what a program on the client library alone does for the same values.
struct RawReader {
  const Client &c;
  MYSQL *m;
  MYSQL_RES *res = nullptr;
  size_t nameCapacity = 0;  // getString's buffer less its terminator

  void Open(const std::string &select, bool streamed = false) {
    if (c.query(m, select.data(), select.size()) != 0) Die(c.error(m));
    res = streamed ? c.use(m) : c.store(m);
    if (!res) Die(c.error(m));
    const MYSQL_FIELD *fields = c.fetchField(res);
    nameCapacity = fields[4].length;
  }
  // Reads up to n rows; the number read. Both Read functions stay out of line, so that a
  // profile (callgrind's inclusive counts) tells the two readings apart.
  __attribute__((noinline)) long Read(long n, Checksum *check) {
    auto *const fetchRow = c.fetchRow;
    auto *const fetchLengths = c.fetchLengths;
    MYSQL_RES *const result = res;
    char name[256];
    long done = 0;
    for (; done < n; ++done) {
      MYSQL_ROW row = fetchRow(result);
      if (!row) break;
      unsigned long *len = fetchLengths(result);
      check->Add(uint32_t(int32_t(rawconv::TextToInteger(row[0], len[0]))));
      check->Add(uint64_t(rawconv::TextToInteger(row[1], len[1])));
      double d = rawconv::TextToDouble(row[2], len[2]);
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      check->Add(bits);
      FMTBcd bcd;
      rawconv::TextToBcd(row[3], len[3], &bcd);
      check->Add(bcd);
      size_t k = std::min<size_t>(len[4], nameCapacity);
      const void *zero = memchr(row[4], 0, k);
      if (zero) k = size_t(static_cast<const char *>(zero) - row[4]);
      memcpy(name, row[4], k);
      name[k] = 0;
      check->Add(name, strlen(name));
      SQLLTIMESTAMP ts;
      rawconv::TextToTimeStamp(row[5], len[5], &ts);
      check->Add(ts);
      check->Add(uint32_t(rawconv::DateTextToDay(row[6], len[6])));
      int32_t t = rawconv::TextToTime(row[7], len[7]);
      check->Add(uint32_t(t));
      check->Add(uint8_t(rawconv::TextToInteger(row[8], len[8])));
    }
    return done;
  }
  void Close() {
    c.freeResult(res);
    res = nullptr;
  }
};

// The raw reading on the binary protocol: the statement sent with its execution in one round
// trip as the driver sends it, each value bound in its native form and converted to the host's
// value as the driver hands it out.
struct RawStmtReader {
  const Client &c;
  MYSQL *m;
  MYSQL_STMT *stmt = nullptr;
  MYSQL_BIND bind[9] = {};
  unsigned long lengths[9] = {};
  my_bool nulls[9] = {};
  int32_t id = 0;
  int64_t big = 0;
  double d = 0;
  std::vector<char> price = {}, name = {};
  MYSQL_TIME made{}, day{}, t{};
  signed char flag = 0;
  size_t nameCapacity = 0;
  bool wide = false;  // the name read as UTF-16, as a host of wide strings reads it
  // A read-only server-side cursor, kFetchSize rows a round trip, instead of the whole result.
  bool cursor = false;

  void Open(const std::string &select, bool streamed) {
    stmt = c.stmtInit(m);
    const my_bool update = 1;
    if (cursor) {
      const unsigned long type = CURSOR_TYPE_READ_ONLY, rows = kFetchSize;
      c.stmtAttrSet(stmt, STMT_ATTR_CURSOR_TYPE, &type);
      c.stmtAttrSet(stmt, STMT_ATTR_PREFETCH_ROWS, &rows);
      streamed = true;  // the buffers as for streamed rows: no longest value is known
    } else if (!streamed) {
      c.stmtAttrSet(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
    }
    if (c.stmtExecuteDirect(stmt, select.data(), select.size()) != 0 ||
        (!streamed && c.stmtStore(stmt) != 0))
      Die(c.stmtError(stmt));
    MYSQL_RES *meta = c.stmtMetadata(stmt);
    const MYSQL_FIELD *fields = c.fetchField(meta);
    // Stored, the longest value is known; streamed, the column's length bounds these two.
    price.assign((streamed ? fields[3].length : fields[3].max_length) + 1, 0);
    name.assign((streamed ? fields[4].length : fields[4].max_length) + 1, 0);
    nameCapacity = fields[4].length;
    c.freeResult(meta);
    memset(bind, 0, sizeof bind);
    const struct {
      enum_field_types type;
      void *buffer;
      unsigned long size;
    } columns[9] = {
        {MYSQL_TYPE_LONG, &id, 4},
        {MYSQL_TYPE_LONGLONG, &big, 8},
        {MYSQL_TYPE_DOUBLE, &d, 8},
        {MYSQL_TYPE_STRING, price.data(), static_cast<unsigned long>(price.size())},
        {MYSQL_TYPE_STRING, name.data(), static_cast<unsigned long>(name.size())},
        {MYSQL_TYPE_DATETIME, &made, sizeof made},
        {MYSQL_TYPE_DATE, &day, sizeof day},
        {MYSQL_TYPE_TIME, &t, sizeof t},
        {MYSQL_TYPE_TINY, &flag, 1},
    };
    for (int i = 0; i < 9; ++i) {
      bind[i].buffer_type = columns[i].type;
      bind[i].buffer = columns[i].buffer;
      bind[i].buffer_length = columns[i].size;
      bind[i].length = &lengths[i];
      bind[i].is_null = &nulls[i];
    }
    if (c.stmtBindResult(stmt, bind) != 0) Die(c.stmtError(stmt));
  }
  __attribute__((noinline)) long Read(long n, Checksum *check) {
    auto *const fetch = c.stmtFetch;
    MYSQL_STMT *const s = stmt;
    char text[256];
    long done = 0;
    for (; done < n && fetch(s) == 0; ++done) {
      check->Add(uint32_t(id));
      check->Add(uint64_t(big));
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      check->Add(bits);
      FMTBcd bcd;
      rawconv::TextToBcd(price.data(), lengths[3], &bcd);
      check->Add(bcd);
      size_t k = std::min<size_t>(lengths[4], nameCapacity);
      const void *zero = memchr(name.data(), 0, k);
      if (zero) k = size_t(static_cast<const char *>(zero) - name.data());
      if (wide) {
        unsigned short units[256];
        const size_t n = rawconv::Utf8ToUtf16(name.data(), k, units, nameCapacity);
        AddNarrowed(check, units, n);
      } else {
        memcpy(text, name.data(), k);
        text[k] = 0;
        check->Add(text, strlen(text));
      }
      SQLLTIMESTAMP ts;
      ts.year = int16_t(made.year);
      ts.month = uint16_t(made.month);
      ts.day = uint16_t(made.day);
      ts.hour = uint16_t(made.hour);
      ts.minute = uint16_t(made.minute);
      ts.second = uint16_t(made.second);
      ts.fraction = 0;
      check->Add(ts);
      check->Add(uint32_t(rawconv::DayNumber(int32_t(day.year), int32_t(day.month), int32_t(day.day))));
      int32_t ms = rawconv::TimeMillis(t.hour, t.minute, t.second);
      check->Add(uint32_t(ms));
      check->Add(uint8_t(flag));
    }
    return done;
  }
  void Close() {
    c.stmtFreeResult(stmt);
    c.stmtClose(stmt);
    stmt = nullptr;
  }
};

std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
unsigned short *W(std::u16string &s) { return reinterpret_cast<unsigned short *>(&s[0]); }

// The driver's reading: the cursor's getters, as a host calls them.
struct DriverReader {
  SQLCommand *cmd;
  SQL5Cursor *cur = nullptr;
  std::vector<char> name;

  void Open(const std::string &select) {
    std::u16string text = Wide(select);
    SQLCursor *plain = nullptr;
    if (cmd->executeImmediate(W(text), &plain) != 0 || !plain) Die("driver query failed");
    cur = static_cast<SQL5Cursor *>(plain);
    uint32_t nameLength = 0;
    cur->getColumnLength(5, &nameLength);
    name.assign(nameLength, 0);
  }
  __attribute__((noinline)) long Read(long n, Checksum *check) {
    SQL5Cursor *const c = cur;
    char *const text = name.data();
    BOOL isNull = 0;
    long done = 0;
    for (; done < n && c->next() == 0; ++done) {
      int32_t id;
      c->getLong(1, &id, &isNull);
      check->Add(uint32_t(id));
      int64_t big;
      c->getInt64(2, &big, &isNull);
      check->Add(uint64_t(big));
      double d;
      c->getDouble(3, &d, &isNull);
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      check->Add(bits);
      FMTBcd bcd;
      c->getBcd(4, &bcd, &isNull);
      check->Add(bcd);
      c->getString(5, text, &isNull);
      check->Add(text, strlen(text));
      SQLLTIMESTAMP ts;
      c->getTimeStamp(6, &ts, &isNull);
      check->Add(ts);
      int32_t day;
      c->getDate(7, &day, &isNull);
      check->Add(uint32_t(day));
      int32_t t;
      c->getTime(8, &t, &isNull);
      check->Add(uint32_t(t));
      signed char flag;
      c->getInt8(9, &flag, &isNull);
      check->Add(uint8_t(flag));
    }
    return done;
  }
  void Close() {
    cur->Release();  // also frees the command's result
    cur = nullptr;
  }
};

std::string ClientFile();

// The flat interface, as a host of the shared library calls it, found with dlsym.
struct Flat {
  decltype(&ZELLoader_GetDriver) getDriver;
  decltype(&ZELDriver_CreateConnection) createConnection;
  decltype(&ZELConnection_Connect) connect;
  decltype(&ZELConnection_CreateCommand) createCommand;
  decltype(&ZELCommand_ExecuteImmediate) executeImmediate;
  decltype(&ZELReader_Next) next;
  decltype(&ZELRow_GetInt32) getInt32;
  decltype(&ZELRow_GetInt64) getInt64;
  decltype(&ZELRow_GetDouble) getDouble;
  decltype(&ZELRow_GetBcd) getBcd;
  decltype(&ZELRow_GetWideString) getWideString;
  decltype(&ZELRow_GetTimeStamp) getTimeStamp;
  decltype(&ZELRow_GetDate) getDate;
  decltype(&ZELRow_GetTime) getTime;
  decltype(&ZELRow_GetInt8) getInt8;
  decltype(&ZELBase_Close) close;
};

template <typename T>
void BindFlat(void *lib, T &fn, const char *name) {
  fn = reinterpret_cast<T>(dlsym(lib, name));
  if (!fn) Die(std::string("the driver has no ") + name);
}

struct WideProps {
  std::vector<std::u16string> names, values;
  std::vector<unsigned short *> n, v;
  void Set(const std::string &name, const std::string &value) {
    names.emplace_back(name.begin(), name.end());
    values.emplace_back(value.begin(), value.end());
  }
  int32_t Count() {
    n.clear();
    v.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      n.push_back(reinterpret_cast<unsigned short *>(&names[i][0]));
      v.push_back(reinterpret_cast<unsigned short *>(&values[i][0]));
    }
    return int32_t(names.size());
  }
};

// The driver's reading through the flat interface on a Unicode connection: the name as wide
// text, every other value in its host type.
struct FlatReader {
  Flat f;
  void *command = nullptr;
  ZELReaderHandle reader = nullptr;

  FlatReader(const std::string &library, const Server &s, bool binary) {
    void *lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) Die(dlerror());
    BindFlat(lib, f.getDriver, "ZELLoader_GetDriver");
    BindFlat(lib, f.createConnection, "ZELDriver_CreateConnection");
    BindFlat(lib, f.connect, "ZELConnection_Connect");
    BindFlat(lib, f.createCommand, "ZELConnection_CreateCommand");
    BindFlat(lib, f.executeImmediate, "ZELCommand_ExecuteImmediate");
    BindFlat(lib, f.next, "ZELReader_Next");
    BindFlat(lib, f.getInt32, "ZELRow_GetInt32");
    BindFlat(lib, f.getInt64, "ZELRow_GetInt64");
    BindFlat(lib, f.getDouble, "ZELRow_GetDouble");
    BindFlat(lib, f.getBcd, "ZELRow_GetBcd");
    BindFlat(lib, f.getWideString, "ZELRow_GetWideString");
    BindFlat(lib, f.getTimeStamp, "ZELRow_GetTimeStamp");
    BindFlat(lib, f.getDate, "ZELRow_GetDate");
    BindFlat(lib, f.getTime, "ZELRow_GetTime");
    BindFlat(lib, f.getInt8, "ZELRow_GetInt8");
    BindFlat(lib, f.close, "ZELBase_Close");
    WideProps loader;
    loader.Set("LibraryName", library);
    loader.Set("GetDriverFunc", "getSQLDriverMYSQL");
    loader.Set("VendorLibWin64", ClientFile());
    unsigned short message[256];
    void *driver = nullptr;
    const int32_t nLoader = loader.Count();
    if (f.getDriver(nLoader, loader.n.data(), loader.v.data(), message, &driver) != 0)
      Die("the flat loader failed");
    void *connection = nullptr;
    if (f.createConnection(driver, &connection) != 0) Die("no flat connection");
    WideProps props;
    props.Set("Host", s.host);
    props.Set("Port", std::to_string(s.port));
    props.Set("Database", s.database);
    props.Set("User_Name", s.user);
    props.Set("Password", s.password);
    props.Set("ServerCharSet", "utf8mb4");
    if (binary) props.Set("prepare sql", "True");
    const int32_t nProps = props.Count();
    if (f.connect(connection, nProps, props.n.data(), props.v.data()) != 0)
      Die("flat connect failed");
    std::u16string type = u"Zel.SQL";
    if (f.createCommand(connection, reinterpret_cast<unsigned short *>(&type[0]), &command) != 0)
      Die("no flat command");
  }
  void Open(const std::string &select, bool) {
    std::u16string text(select.begin(), select.end());
    if (f.executeImmediate(command, reinterpret_cast<unsigned short *>(&text[0]), &reader) != 0 ||
        !reader)
      Die("flat query failed");
  }
  __attribute__((noinline)) long Read(long n, Checksum *check) {
    const Flat &g = f;
    void *const r = reader;
    BOOL32 isNull = 0;
    unsigned short name[64];
    long done = 0;
    for (; done < n && g.next(r) == 0; ++done) {
      int32_t id;
      g.getInt32(r, 0, &id, &isNull);
      check->Add(uint32_t(id));
      int64_t big;
      g.getInt64(r, 1, &big, &isNull);
      check->Add(uint64_t(big));
      double d;
      g.getDouble(r, 2, &d, &isNull);
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      check->Add(bits);
      FMTBcd bcd;
      g.getBcd(r, 3, &bcd, &isNull);
      check->Add(bcd);
      g.getWideString(r, 4, name, &isNull);
      size_t units = 0;
      while (name[units]) ++units;
      AddNarrowed(check, name, units);
      SQLLTIMESTAMP ts;
      g.getTimeStamp(r, 5, &ts, &isNull);
      check->Add(ts);
      int32_t day;
      g.getDate(r, 6, &day, &isNull);
      check->Add(uint32_t(day));
      int32_t t;
      g.getTime(r, 7, &t, &isNull);
      check->Add(uint32_t(t));
      char flag;
      g.getInt8(r, 8, &flag, &isNull);
      check->Add(uint8_t(flag));
    }
    return done;
  }
  void Close() {
    f.close(reader);
    reader = nullptr;
  }
};

MYSQL *ConnectRaw(const Client &c, const Server &s, const char *charset = "latin1") {
  // latin1, like a driver connection without a character set.
  MYSQL *m = c.init(nullptr);
  c.options(m, MYSQL_SET_CHARSET_NAME, charset);
  if (!c.connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                 s.port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS))
    Die(c.error(m));
  return m;
}

SQLDriver *LoadDriver(const std::string &clientFile) {
  SQLDriver *drv = bench::LoadDriver(ZEL_DRIVER_LIBRARY, clientFile);
  if (!drv) Die("cannot load the driver");
  return drv;
}

// settings: the connection string, "" for none; binary: "prepare sql", set before the connect
// (ResultMode=Cursor needs it then).
SQLConnection *ConnectDriver(SQLDriver *drv, const Server &s, const std::string &settings,
                             bool binary = false) {
  SQLConnection *conn = nullptr;
  drv->getSQLConnection(&conn);
  if (binary) conn->setOption(eConnPrepareSQL, 1);
  std::u16string host = Wide(s.host), port = Wide(std::to_string(s.port)), text = Wide(settings);
  conn->setOption(eConnHostName, reinterpret_cast<LONGP>(W(host)));
  conn->setOption(eConnServerPort, reinterpret_cast<LONGP>(W(port)));
  if (!settings.empty()) conn->setOption(eConnConnectionString, reinterpret_cast<LONGP>(W(text)));
  std::u16string db = Wide(s.database), user = Wide(s.user), password = Wide(s.password);
  if (conn->connect(W(db), W(user), W(password)) != 0) Die("driver connect failed");
  return conn;
}

std::string Select(const std::string &table, long rows) {
  return std::string("SELECT ") + kColumns + " FROM " + table +
         " WHERE id <= " + std::to_string(rows) + " ORDER BY id";
}

Server ReadServer(const std::string &envFile) {
  auto env = ReadEnvFile(envFile);
  return Server{env["ZEL_TEST_HOST"], env["ZEL_TEST_USER"], env["ZEL_TEST_PASSWORD"],
                env["ZEL_TEST_DATABASE"], unsigned(atoi(env["ZEL_TEST_PORT"].c_str()))};
}

std::string ClientFile() {
  return getenv("ZEL_TEST_CLIENT_LIBRARY") ? getenv("ZEL_TEST_CLIENT_LIBRARY") : "libmariadb.so.3";
}

// The eight ways of the mode comparison: raw and driver, stored and streamed, text and binary.
// Then the flat interface with wide strings on a Unicode connection, against the raw binary
// reading that makes UTF-16 of the name too; with ZEL_BENCH_BEFORE_LIBRARY set, the flat ways
// once more through that (earlier) build of the library, in the same run.
const char *const kWays[] = {"raw stored",        "raw streamed",        "driver stored",
                             "driver streamed",   "raw binary stored",   "raw binary streamed",
                             "driver binary stored", "driver binary streamed",
                             "raw binary wide",   "flat wide",           "flat binary wide",
                             "flat wide, before", "flat binary wide, before"};
const char *BeforeLibrary() { return getenv("ZEL_BENCH_BEFORE_LIBRARY"); }
// The server-side cursor ways, compared with raw binary streamed on their own.
constexpr int kRawCursorWay = 20, kDriverCursorWay = 21;
const char *WayName(int way) {
  return way == kRawCursorWay      ? "raw binary cursor"
         : way == kDriverCursorWay ? "driver binary cursor"
                                   : kWays[way];
}
const int kWayCount = BeforeLibrary() && *BeforeLibrary() ? 13 : 11;

// One way in this process: query, every row read and converted, result closed. Prints the
// total wall time, the CPU time, the checksum and the rows read.
int RunChild(char **argv) {
  const int way = atoi(argv[2]);
  const long rows = atol(argv[3]);
  const std::string table = argv[4];
  const Server s = ReadServer(argv[5]);
  const bool cursor = way >= kRawCursorWay;
  const bool streamed = !cursor && way % 2 == 1;
  const bool raw = cursor ? way == kRawCursorWay : way % 4 < 2, binary = cursor || way >= 4;
  Client c = LoadClient(ClientFile());
  const std::string select = Select(table, rows);
  if (way >= 8 && !cursor) {
    Checksum flatCheck;
    long flatGot = 0;
    Clock::time_point f0;
    double fcpu0 = 0;
    auto run = [&](auto &&reader) {
      f0 = Clock::now();
      fcpu0 = CpuMs();
      reader.Open(select, false);
      for (long n; (n = reader.Read(1000, &flatCheck)) > 0;) flatGot += n;
      reader.Close();
    };
    if (way == 8) {
      RawStmtReader raw{c, ConnectRaw(c, s, "utf8mb4")};
      raw.wide = true;
      run(raw);
    } else {
      const std::string library = way >= 11 ? BeforeLibrary() : ZEL_DRIVER_LIBRARY;
      FlatReader flat(library, s, way % 2 == 0);
      run(flat);
    }
    const double wall = Ms(f0, Clock::now()), cpu = CpuMs() - fcpu0;
    printf("%.3f %.3f %llu %ld\n", wall, cpu, static_cast<unsigned long long>(flatCheck.sum),
           flatGot);
    fflush(stdout);
    _exit(0);
  }
  // Every way carries both libraries, so that the base of the peak RSS is the same.
  SQLDriver *drv = LoadDriver(ClientFile());
  Checksum check;
  long got = 0;
  Clock::time_point t0;
  double cpu0 = 0;
  auto readRaw = [&](auto &&reader) {
    t0 = Clock::now();
    cpu0 = CpuMs();
    reader.Open(select, streamed);
    for (long n; (n = reader.Read(1000, &check)) > 0;) got += n;
    reader.Close();
  };
  if (raw && !binary) {
    readRaw(RawReader{c, ConnectRaw(c, s)});
  } else if (raw) {
    RawStmtReader reader{c, ConnectRaw(c, s)};
    reader.cursor = cursor;
    readRaw(reader);
  } else {
    SQLConnection *conn = ConnectDriver(
        drv, s, cursor ? kCursorSettings : streamed ? "ResultMode=Stream" : "", binary);
    SQLCommand *cmd = nullptr;
    conn->getSQLCommand(&cmd);
    DriverReader driver{cmd, nullptr, {}};
    t0 = Clock::now();
    cpu0 = CpuMs();
    driver.Open(select);
    for (long n; (n = driver.Read(1000, &check)) > 0;) got += n;
    driver.Close();
  }
  const double wall = Ms(t0, Clock::now()), cpu = CpuMs() - cpu0;
  printf("%.3f %.3f %llu %ld\n", wall, cpu, static_cast<unsigned long long>(check.sum), got);
  fflush(stdout);
  _exit(0);  // the measurement is taken; the rest is the operating system's
}

struct Sample {
  double wall, cpu, rssMb;
  uint64_t sum;
};

// Runs one way in a process of its own; its peak RSS from the kernel.
Sample RunWay(int way, long rows, const std::string &table, const std::string &envFile) {
  int fds[2];
  if (pipe(fds) != 0) Die("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const std::string w = std::to_string(way), r = std::to_string(rows);
    execl("/proc/self/exe", "bench_fetch", "--child", w.c_str(), r.c_str(), table.c_str(),
          envFile.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Die(std::string(WayName(way)) + " failed");
  Sample sample{};
  unsigned long long sum = 0;
  long got = 0;
  if (sscanf(out.c_str(), "%lf %lf %llu %ld", &sample.wall, &sample.cpu, &sum, &got) != 4 ||
      got != rows)
    Die(std::string(WayName(way)) + " did not read every row");
  sample.sum = sum;
  sample.rssMb = usage.ru_maxrss / 1024.0;
  return sample;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct WayResult {
  double wall, cpu, rssMb;
};

// The given ways at one size, round by round, each round in a new order (the ways rotate):
// medians of total time, CPU time and peak RSS, in the order of ways. Every reading must give
// the same checksum.
std::vector<WayResult> CompareRounds(const std::vector<int> &ways, long rows,
                                     const std::string &table, const std::string &envFile,
                                     int rounds) {
  const int count = int(ways.size());
  std::vector<std::vector<double>> wall(count), cpu(count), rss(count);
  uint64_t sum = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < count; ++k) {
      const int i = (k + r) % count;
      const Sample sample = RunWay(ways[i], rows, table, envFile);
      if (r == 0 && k == 0) sum = sample.sum;
      if (sample.sum != sum) Die("the readings disagree");
      wall[i].push_back(sample.wall);
      cpu[i].push_back(sample.cpu);
      rss[i].push_back(sample.rssMb);
    }
  }
  std::vector<WayResult> result;
  for (int i = 0; i < count; ++i)
    result.push_back({Median(wall[i]), Median(cpu[i]), Median(rss[i])});
  return result;
}

// Every way but the cursor ones.
std::vector<WayResult> CompareWays(long rows, const std::string &table,
                                   const std::string &envFile, int rounds) {
  std::vector<int> ways;
  for (int w = 0; w < kWayCount; ++w) ways.push_back(w);
  return CompareRounds(ways, rows, table, envFile, rounds);
}

// The server-side cursor (FetchSize 1000) against the binary streamed reading, raw and driver.
std::vector<WayResult> CompareCursor(long rows, const std::string &table,
                                     const std::string &envFile, int rounds) {
  return CompareRounds({5, 7, kRawCursorWay, kDriverCursorWay}, rows, table, envFile, rounds);
}

// The flat ratios: this build's binary reading against the raw one and against its text
// reading and, given the other library's two flat ways, the same of that one and this / before.
void PrintFlatRatios(const WayResult &raw, const WayResult &text, const WayResult &binary,
                     const WayResult *pBeforeText, const WayResult *pBeforeBinary) {
  auto line = [](const char *what, const WayResult &a, const WayResult &b, const char *target,
                 const char *cpuTarget) {
    printf("  %-45s time %.3f  %-18s CPU %.3f%s\n", what, a.wall / b.wall, target,
           a.cpu / b.cpu, cpuTarget);
  };
  line("flat binary wide / raw binary wide", binary, raw, "(target <= 1.15)",
       "  (target <= 1.5)");
  line("flat binary wide / flat wide", binary, text, "(target <= 1.00)", "");
  if (!pBeforeText || !pBeforeBinary) return;
  line("before: flat binary wide / raw binary wide", *pBeforeBinary, raw, "", "");
  line("before: flat binary wide / flat wide", *pBeforeBinary, *pBeforeText, "", "");
  line("flat binary wide, this / before", binary, *pBeforeBinary, "", "");
}

// ZEL_BENCH_FLAT_ONLY=1: the flat ways alone (raw binary wide, flat wide, flat binary wide and,
// with ZEL_BENCH_BEFORE_LIBRARY, the two flat ways of that library), twice the rounds, for a
// quick and steadier before/after of the flat reading.
bool FlatOnly() {
  const char *v = getenv("ZEL_BENCH_FLAT_ONLY");
  return v && *v && strcmp(v, "0") != 0;
}

void CompareFlat(const std::vector<long> &modeRows, const std::string &table,
                 const std::string &envFile) {
  std::vector<int> ways;
  for (int w = 8; w < kWayCount; ++w) ways.push_back(w);
  const int count = int(ways.size());
  for (long n : modeRows) {
    const int rounds = n <= 500000 ? 31 : 15;
    const std::vector<WayResult> w = CompareRounds(ways, n, table, envFile, rounds);
    printf("\n%ld rows, the flat ways only, each in a process of its own, medians of %d rounds:\n",
           n, rounds);
    printf("  %-25s %10s %10s %10s\n", "way", "total ms", "CPU ms", "peak MB");
    for (int i = 0; i < count; ++i)
      printf("  %-25s %10.1f %10.1f %10.1f\n", kWays[ways[i]], w[i].wall, w[i].cpu, w[i].rssMb);
    PrintFlatRatios(w[0], w[1], w[2], count > 3 ? &w[3] : nullptr, count > 3 ? &w[4] : nullptr);
    fflush(stdout);
  }
}

// Closing a streamed result after its first row: the driver reads and drops the rest; a raw
// reading that first kills the query from a second connection drops only what is already on
// the way. Medians of a few rounds, in ms.
void EarlyClose(SQLDriver *drv, const Client &c, const Server &s, const std::string &table,
                long rows) {
  const std::string select = Select(table, rows);
  SQLConnection *conn = ConnectDriver(drv, s, "ResultMode=Stream");
  SQLCommand *cmd = nullptr;
  conn->getSQLCommand(&cmd);
  MYSQL *m = ConnectRaw(c, s);
  std::vector<double> drop, kill, killConnect;
  for (int r = 0; r < 5; ++r) {
    DriverReader driver{cmd, nullptr, {}};
    driver.Open(select);
    if (driver.cur->next() != 0) Die("no first row");
    Clock::time_point t0 = Clock::now();
    driver.Close();
    drop.push_back(Ms(t0, Clock::now()));

    if (c.query(m, select.data(), select.size()) != 0) Die(c.error(m));
    MYSQL_RES *res = c.use(m);
    if (!res || !c.fetchRow(res)) Die("no first raw row");
    t0 = Clock::now();
    MYSQL *killer = ConnectRaw(c, s);
    Clock::time_point t1 = Clock::now();
    const std::string q = "KILL QUERY " + std::to_string(c.threadId(m));
    if (c.query(killer, q.data(), q.size()) != 0) Die(c.error(killer));
    c.freeResult(res);  // reads up to the error that the kill caused
    Clock::time_point t2 = Clock::now();
    c.close(killer);
    killConnect.push_back(Ms(t0, t1));
    kill.push_back(Ms(t1, t2));
    const char probe[] = "DO 1";
    if (c.query(m, probe, sizeof probe - 1) != 0) Die(std::string("after the kill: ") + c.error(m));
  }
  c.close(m);
  cmd->close();
  cmd->Release();
  conn->disconnect();
  conn->Release();
  // The same with a server-side cursor: closing is one round trip, whatever is left.
  SQLConnection *cursorConn = ConnectDriver(drv, s, kCursorSettings, true);
  SQLCommand *cursorCmd = nullptr;
  cursorConn->getSQLCommand(&cursorCmd);
  std::vector<double> cursorClose, cursorFirst;
  for (int r = 0; r < 5; ++r) {
    DriverReader driver{cursorCmd, nullptr, {}};
    Clock::time_point t0 = Clock::now();
    driver.Open(select);
    if (driver.cur->next() != 0) Die("no first cursor row");
    Clock::time_point t1 = Clock::now();
    driver.Close();
    cursorFirst.push_back(Ms(t0, t1));
    cursorClose.push_back(Ms(t1, Clock::now()));
  }
  cursorCmd->close();
  cursorCmd->Release();
  cursorConn->disconnect();
  cursorConn->Release();
  printf("early close after 1 of %ld rows (medians of 5):\n", rows);
  printf("  driver, rest read and dropped      %9.1f ms\n", Median(drop));
  printf("  driver cursor (FetchSize=%lu)    %9.1f ms  (target <= 20; the first row came "
         "%.1f ms after the execute began)\n",
         kFetchSize, Median(cursorClose), Median(cursorFirst));
  printf("  raw, KILL QUERY then dropped       %9.1f ms  (+ %.1f ms to connect the second "
         "connection)\n",
         Median(kill), Median(killConnect));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 6 && strcmp(argv[1], "--child") == 0) return RunChild(argv);
  const long rows = argc > 1 ? atol(argv[1]) : 200000;
  if (rows <= 0) Die("rows must be positive");
  std::vector<long> modeRows;
  for (int i = 2; i < argc; ++i) modeRows.push_back(atol(argv[i]));
  if (argc == 1) modeRows = {200000, 2000000};
  if (argc == 2) modeRows = {rows};
  long tableRows = rows;
  for (long n : modeRows) {
    if (n <= 0) Die("rows must be positive");
    tableRows = std::max(tableRows, n);
  }

  // The server: the test suite's, or a throwaway one of our own.
  std::string ownDir;
  std::string envFile = getenv("ZEL_TEST_SERVER_FILE") ? getenv("ZEL_TEST_SERVER_FILE") : "";
  if (envFile.empty()) {
    char dirTemplate[] = "/tmp/zelbench.XXXXXX";
    if (!mkdtemp(dirTemplate)) Die("mkdtemp failed");
    ownDir = dirTemplate;
    std::string start = std::string(ZEL_SOURCE_DIR) + "/scripts/local-server start " + ownDir +
                        " >/dev/null";
    if (system(start.c_str()) != 0) Die("local server did not start");
    envFile = ownDir + "/server.env";
  }
  const Server s = ReadServer(envFile);
  const std::string clientFile = ClientFile();

  Client c = LoadClient(clientFile);
  MYSQL *m = ConnectRaw(c, s);

  const std::string table = "bench_fetch_" + std::to_string(getpid());
  const std::string setup[] = {
      "DROP TABLE IF EXISTS " + table,
      "CREATE TABLE " + table +
          " (id INT PRIMARY KEY, big BIGINT, d DOUBLE, price DECIMAL(12,2), name VARCHAR(32), "
          "made DATETIME, day DATE, t TIME, flag TINYINT)",
      "INSERT INTO " + table +
          " SELECT seq, seq * 1000003, seq / 7, seq / 100, CONCAT('name-', seq, '-', seq % 97), "
          "'2024-01-01' + INTERVAL seq SECOND, '2000-01-01' + INTERVAL (seq % 10000) DAY, "
          "SEC_TO_TIME(seq % 86400), seq % 128 FROM seq_1_to_" +
          std::to_string(tableRows),
  };
  for (const std::string &sql : setup)
    if (c.query(m, sql.data(), sql.size()) != 0) Die(sql + ": " + c.error(m));
  // The table goes, and the server if it is our own.
  auto finish = [&]() {
    const std::string drop = "DROP TABLE " + table;
    c.query(m, drop.data(), drop.size());
    c.close(m);
    if (!ownDir.empty()) {
      std::string stop = std::string(ZEL_SOURCE_DIR) + "/scripts/local-server stop " + ownDir;
      if (system(stop.c_str()) != 0) fprintf(stderr, "bench_fetch: server did not stop\n");
      std::string remove = "rm -rf " + ownDir;
      if (system(remove.c_str()) != 0)
        fprintf(stderr, "bench_fetch: %s not removed\n", ownDir.c_str());
    }
  };
  if (FlatOnly()) {
    CompareFlat(modeRows, table, envFile);
    finish();
    return 0;
  }

  // The driver, through its object interface.
  SQLDriver *drv = LoadDriver(clientFile);
  SQLConnection *conn = ConnectDriver(drv, s, "");
  SQLCommand *cmd = nullptr;
  conn->getSQLCommand(&cmd);

  const std::string select = Select(table, rows);
  // Both results are stored first; then the rows are read in alternating blocks, so that the
  // machine's changing load falls on both ways alike. The best of a few rounds counts.
  const int rounds = 5;
  const long block = 1000;
  double rawBest = 1e300, driverBest = 1e300, rawStoreBest = 1e300, driverStoreBest = 1e300;
  uint64_t rawSum = 0, driverSum = 0;
  RawReader raw{c, m};
  DriverReader driver{cmd, nullptr, {}};
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point t0 = Clock::now();
    raw.Open(select);
    Clock::time_point t1 = Clock::now();
    driver.Open(select);
    Clock::time_point t2 = Clock::now();
    rawStoreBest = std::min(rawStoreBest, Ms(t0, t1));
    driverStoreBest = std::min(driverStoreBest, Ms(t1, t2));

    Checksum rawCheck, driverCheck;
    double rawMs = 0, driverMs = 0;
    long rawRows = 0, driverRows = 0;
    for (long b = 0;; ++b) {
      long got[2];
      for (int k = 0; k < 2; ++k) {
        const bool rawTurn = (k == 0) == (b % 2 == 0);
        const double start = CpuMs();
        got[k] = rawTurn ? raw.Read(block, &rawCheck) : driver.Read(block, &driverCheck);
        (rawTurn ? rawMs : driverMs) += CpuMs() - start;
        (rawTurn ? rawRows : driverRows) += got[k];
      }
      if (got[0] == 0 && got[1] == 0) break;
    }
    raw.Close();
    driver.Close();
    if (rawRows != rows || driverRows != rows) Die("not every row was read");
    rawBest = std::min(rawBest, rawMs);
    driverBest = std::min(driverBest, driverMs);
    rawSum = rawCheck.sum;
    driverSum = driverCheck.sum;
  }

  // What the interface itself costs: a call that answers at once (getByte is not supported),
  // made as often as the getters above.
  double floorBest = 1e300;
  for (int i = 0; i < rounds; ++i) {
    driver.Open(select);
    SQL5Cursor *const cur = driver.cur;
    Checksum floorCheck;
    BOOL isNull = 0;
    const double start = CpuMs();
    for (long r = 0; r < rows; ++r) {
      for (unsigned short col = 1; col <= 9; ++col) {
        unsigned char b = 0;
        floorCheck.Add(uint64_t(cur->getByte(col, &b, &isNull)) + b);
      }
    }
    floorBest = std::min(floorBest, CpuMs() - start);
    if (floorCheck.sum == 0) Die("no call made");
    driver.Close();
  }

  if (rawSum != driverSum) Die("the two readings disagree");
  printf("stored reading, one process, alternating blocks (best of %d)\n", rounds);
  printf("rows                %ld (9 columns: int, bigint, double, decimal, varchar, datetime, "
         "date, time, tinyint)\n",
         rows);
  printf("raw read            %8.2f ms CPU   (query and store before it: %8.2f ms wall)\n",
         rawBest, rawStoreBest);
  printf("driver read         %8.2f ms CPU   (query and store before it: %8.2f ms wall)\n",
         driverBest, driverStoreBest);
  const double values = double(rows) * 9;
  printf("ratio driver/raw    %8.3f      (%.1f ns more per value read)\n", driverBest / rawBest,
         (driverBest - rawBest) * 1e6 / values);
  printf("interface call      %8.1f ns   (a virtual call that answers at once, with its use)\n",
         floorBest * 1e6 / values);
  cmd->close();
  cmd->Release();
  conn->disconnect();
  conn->Release();

  // Stored and streamed, raw and driver: a process per reading, the ways interleaved.
  // Small sizes take more rounds: their times are short enough for the machine's load to sway.
  std::vector<std::vector<WayResult>> byRows;
  for (long n : modeRows) {
    const int modeRounds = n <= 500000 ? 15 : 7;
    printf("\n%ld rows, each way in a process of its own, medians of %d rounds:\n", n,
           modeRounds);
    printf("  %-23s %10s %10s %10s\n", "way", "total ms", "CPU ms", "peak MB");
    fflush(stdout);
    byRows.push_back(CompareWays(n, table, envFile, modeRounds));
    const std::vector<WayResult> &w = byRows.back();
    for (int k = 0; k < kWayCount; ++k)
      printf("  %-23s %10.1f %10.1f %10.1f\n", kWays[k], w[k].wall, w[k].cpu, w[k].rssMb);
    printf("  driver streamed / raw streamed   time %.3f  (target <= 1.05)   CPU %.3f\n",
           w[3].wall / w[1].wall, w[3].cpu / w[1].cpu);
    printf("  driver stored / raw stored       time %.3f                    CPU %.3f\n",
           w[2].wall / w[0].wall, w[2].cpu / w[0].cpu);
    printf("  driver binary stored / raw binary stored      time %.3f  (target <= 1.10)  CPU "
           "%.3f\n",
           w[6].wall / w[4].wall, w[6].cpu / w[4].cpu);
    printf("  driver binary streamed / raw binary streamed  time %.3f  (target <= 1.10)  CPU "
           "%.3f\n",
           w[7].wall / w[5].wall, w[7].cpu / w[5].cpu);
    printf("  driver binary stored / driver stored          time %.3f  (target <= 0.55)  CPU "
           "%.3f\n",
           w[6].wall / w[2].wall, w[6].cpu / w[2].cpu);
    printf("  driver binary streamed / driver streamed      time %.3f\n", w[7].wall / w[3].wall);
    printf("  raw binary stored / raw stored                time %.3f\n", w[4].wall / w[0].wall);
    printf("  raw streamed / raw stored        time %.3f\n", w[1].wall / w[0].wall);
    printf("  driver streamed / driver stored  time %.3f   peak RSS %.3f\n",
           w[3].wall / w[2].wall, w[3].rssMb / w[2].rssMb);
    printf("  flat, wide strings (Unicode connection):\n");
    PrintFlatRatios(w[8], w[9], w[10], kWayCount > 11 ? &w[11] : nullptr,
                    kWayCount > 11 ? &w[12] : nullptr);
    const std::vector<WayResult> cw = CompareCursor(n, table, envFile, modeRounds);
    printf("  server-side cursor, FetchSize %lu (ResultMode=Cursor), its own interleaved rounds:\n",
           kFetchSize);
    const char *const cursorWays[] = {"raw binary streamed", "driver binary streamed",
                                      "raw binary cursor", "driver binary cursor"};
    for (int k = 0; k < 4; ++k)
      printf("  %-23s %10.1f %10.1f %10.1f\n", cursorWays[k], cw[k].wall, cw[k].cpu, cw[k].rssMb);
    printf("  driver binary cursor / raw binary streamed    time %.3f  (target <= 1.20)  CPU "
           "%.3f\n",
           cw[3].wall / cw[0].wall, cw[3].cpu / cw[0].cpu);
    printf("  driver binary cursor / raw binary cursor      time %.3f                    CPU "
           "%.3f\n",
           cw[3].wall / cw[2].wall, cw[3].cpu / cw[2].cpu);
    fflush(stdout);
  }
  if (byRows.size() >= 2) {
    printf("\nflat memory: driver streamed at %ld rows %.1f MB, driver stored at %ld rows %.1f MB "
           "(target: the first no more than the second)\n",
           modeRows.back(), byRows.back()[3].rssMb, modeRows.front(), byRows.front()[2].rssMb);
  }
  printf("\n");
  EarlyClose(drv, c, s, table, modeRows.empty() ? rows : modeRows.back());

  drv->Release();
  finish();

  return 0;
}
