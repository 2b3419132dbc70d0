// The cost of the metadata requests on a schema of 1 000 tables of 20 columns each: "GetTables"
// of the schema, "GetColumns" of one table and of every table, and "GetIndexes" of one table,
// each through the flat metadata command (every value of every row read), against the very
// query the driver sent (caught from its trace) sent raw through the client library with every
// row fetched. The ways are interleaved, round after round, each round starting with another
// way; prints the median milliseconds of each and the median ratio driver / raw.
//
// The server: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_* variables), else a
// throwaway one started with scripts/local-server for this run. The schema is made and dropped
// by the run (its name starts with the test user's "zeltest" prefix).
#include <dlfcn.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../common/benchserver.h"
#include "zel/zel.h"
#include "../common/benchstats.h"

namespace {

using bench::Median;

// The row counts in the labels of main and the table t500 it asks about are written out by hand,
// so a new value here must stay above 500 and the labels must follow it.
constexpr int kTables = 1000;
// Counts the id column too: main adds c1 to c19 after it.
constexpr int kColumns = 20;
// An odd count leaves one middle sample. The driver goes first in 21 of the rounds and the client
// library in 20.
constexpr int kRounds = 41;

using bench::Server;

// Each byte becomes one UTF-16 unit with no decoding, so the text has to be ASCII.
std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
// The pointer leads into the string's own buffer and holds only while that string lives and is
// neither moved nor changed.
unsigned short *W(std::u16string &s) { return reinterpret_cast<unsigned short *>(&s[0]); }
// Reads up to the terminating zero. Units of 128 and above turn into '?', so a caught query can be
// sent again unchanged only while it is pure ASCII.
std::string Narrow(const unsigned short *w) {
  std::string s;
  for (; *w; ++w) s += static_cast<char>(*w < 128 ? *w : '?');
  return s;
}

// ---- The flat interface ----

struct Flat {
// Declares a member pointer named like the library function. The leading :: takes the type from
// the global declaration rather than from the member being declared.
#define FLAT(name) decltype(&::name) name = nullptr;
  FLAT(ZELLoader_GetDriver) FLAT(ZELDriver_CreateConnection) FLAT(ZELConnection_Connect)
  FLAT(ZELConnection_SetCallbackEvent) FLAT(ZELConnection_CreateCommand)
  FLAT(ZELCommand_ExecuteImmediate) FLAT(ZELReader_GetColumnCount)
  FLAT(ZELReader_GetColumnMetadata) FLAT(ZELReader_Next) FLAT(ZELRow_GetWideString)
  FLAT(ZELRow_GetInt32) FLAT(ZELBase_Close)
#undef FLAT
  void *driver = nullptr, *connection = nullptr, *sql = nullptr, *meta = nullptr;
  // Every traced SELECT overwrites it, so after a command that sends several the last one remains.
  std::string lastQuery;  // the last statement text the trace showed

  // Static so that it can serve as a plain function pointer; self is the Flat that main registers
  // with it. Messages that do not begin with an upper-case SELECT leave lastQuery alone.
  static int32_t Trace(void *self, int32_t, unsigned short *message) {
    std::string text = Narrow(message);
    if (text.compare(0, 6, "SELECT") == 0) static_cast<Flat *>(self)->lastQuery = text;
    return 1;
  }

  bool Open(const Server &s) {
    void *lib = dlopen(ZEL_BENCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fprintf(stderr, "%s\n", dlerror()), false;
// The member and the looked-up symbol come from one token, so the two names cannot drift apart.
#define BIND(name) name = reinterpret_cast<decltype(name)>(dlsym(lib, #name));
    BIND(ZELLoader_GetDriver) BIND(ZELDriver_CreateConnection) BIND(ZELConnection_Connect)
    BIND(ZELConnection_SetCallbackEvent) BIND(ZELConnection_CreateCommand)
    BIND(ZELCommand_ExecuteImmediate) BIND(ZELReader_GetColumnCount)
    BIND(ZELReader_GetColumnMetadata) BIND(ZELReader_Next) BIND(ZELRow_GetWideString)
    BIND(ZELRow_GetInt32) BIND(ZELBase_Close)
#undef BIND
    std::vector<std::u16string> names = {Wide("LibraryName"), Wide("GetDriverFunc"),
                                         Wide("VendorLibWin64")};
    std::vector<std::u16string> values = {Wide(ZEL_BENCH_LIBRARY), Wide("getSQLDriverMYSQL"),
                                          Wide("libmariadb.so.3")};
    // The pointers are collected only once both string vectors are complete: growing a vector
    // moves its strings, and short ones keep their characters inside the string object.
    std::vector<unsigned short *> n, v;
    for (auto &x : names) n.push_back(W(x));
    for (auto &x : values) v.push_back(W(x));
    unsigned short message[256] = {};
    // Names and values pair up by position, and the count passed must match the length of both
    // lists.
    if (ZELLoader_GetDriver(3, n.data(), v.data(), message, &driver) != 0) return false;
    if (ZELDriver_CreateConnection(driver, &connection) != 0) return false;
    names = {Wide("Host"), Wide("Port"), Wide("Database"), Wide("User_Name"), Wide("Password"),
             Wide("ServerCharSet")};
    values = {Wide(s.host), Wide(std::to_string(s.port)), Wide(s.database), Wide(s.user),
              Wide(s.password), Wide("utf8mb4")};
    // Assigning the new lists made the old pointers stale, so both arrays are emptied and filled
    // again before the connect call.
    n.clear();
    v.clear();
    for (auto &x : names) n.push_back(W(x));
    for (auto &x : values) v.push_back(W(x));
    if (ZELConnection_Connect(connection, 6, n.data(), v.data()) != 0) return false;
    std::u16string sqlType = Wide("Zel.SQL"), metaType = Wide("ZEL.MetaData");
    return ZELConnection_CreateCommand(connection, W(sqlType), &sql) == 0 &&
           ZELConnection_CreateCommand(connection, W(metaType), &meta) == 0;
  }
  // A statement without a result may leave the reader null, which still counts as success here;
  // Meta treats it as a failure.
  bool Sql(const std::string &text) {
    std::u16string w = Wide(text);
    void *reader = nullptr;
    if (ZELCommand_ExecuteImmediate(sql, W(w), &reader) != 0) return false;
    if (reader) ZELBase_Close(reader);
    return true;
  }
  // Runs a metadata command and reads every value of every row; the row count, or -1.
  long Meta(const std::string &text) {
    std::u16string w = Wide(text);
    void *reader = nullptr;
    if (ZELCommand_ExecuteImmediate(meta, W(w), &reader) != 0 || !reader) return -1;
    int32_t count = 0;
    ZELReader_GetColumnCount(reader, &count);
    std::vector<int32_t> types(static_cast<size_t>(count));
    size_t units = 0;
    for (int32_t i = 0; i < count; ++i) {
      unsigned short name[256];
      int32_t sub, length, precision, scale, flags;
      ZELReader_GetColumnMetadata(reader, i, name, &types[i], &sub, &length, &precision, &scale,
                                  &flags);
      // The length is halved as a byte count of two-byte units, plus one unit for the terminator:
      // 128 gives 65. The largest column sets the size, since one buffer serves them all.
      units = std::max(units, static_cast<size_t>(length) / 2 + 1);
    }
    // Allocated once, ahead of the rows, to keep per-value allocations out of the measured time.
    std::vector<unsigned short> text16(units);
    long rows = 0;
    // Any nonzero result ends the loop, so a read that stops early shows up only as a smaller
    // count, which main compares with the expected one.
    while (ZELReader_Next(reader) == 0) {
      ++rows;
      for (int32_t i = 0; i < count; ++i) {
        BOOL32 isNull = 0;
        int32_t number = 0;
        // Everything that is not a wide string is read as a 32-bit integer; a result with another
        // column type would need a branch of its own.
        if (types[i] == ltWIDESTRING)
          ZELRow_GetWideString(reader, i, text16.data(), &isNull);
        else
          ZELRow_GetInt32(reader, i, &number, &isNull);
      }
    }
    // The command object is reused for the next request, so each reader is closed before Meta
    // returns.
    ZELBase_Close(reader);
    return rows;
  }
};

// ---- The client library ----

struct Raw {
  decltype(&::mysql_init) init = nullptr;
  decltype(&::mysql_real_connect) connect = nullptr;
  decltype(&::mysql_real_query) query = nullptr;
  decltype(&::mysql_store_result) store = nullptr;
  decltype(&::mysql_fetch_row) fetch = nullptr;
  decltype(&::mysql_free_result) freeResult = nullptr;
  decltype(&::mysql_set_character_set) charset = nullptr;
  MYSQL *m = nullptr;

  bool Open(const Server &s) {
    void *h = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    init = reinterpret_cast<decltype(init)>(dlsym(h, "mysql_init"));
    connect = reinterpret_cast<decltype(connect)>(dlsym(h, "mysql_real_connect"));
    query = reinterpret_cast<decltype(query)>(dlsym(h, "mysql_real_query"));
    store = reinterpret_cast<decltype(store)>(dlsym(h, "mysql_store_result"));
    fetch = reinterpret_cast<decltype(fetch)>(dlsym(h, "mysql_fetch_row"));
    freeResult = reinterpret_cast<decltype(freeResult)>(dlsym(h, "mysql_free_result"));
    charset = reinterpret_cast<decltype(charset)>(dlsym(h, "mysql_set_character_set"));
    m = init(nullptr);
    if (!connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                 s.port, nullptr, 0))
      return false;
    // The same character set as the ServerCharSet that Flat connects with, so both ways receive
    // text in the same encoding.
    return charset(m, "utf8mb4") == 0;
  }
  // The whole result is buffered in the client first, then walked row by row without converting
  // any value. A statement that yields no result set gives -1, like a failed one.
  long Run(const std::string &sql) {
    if (query(m, sql.data(), sql.size()) != 0) return -1;
    MYSQL_RES *r = store(m);
    if (!r) return -1;
    long rows = 0;
    while (fetch(r)) ++rows;
    freeResult(r);
    return rows;
  }
};


}  // namespace

int main() {
  Server s;
  if (!bench::FindServer(ZEL_BENCH_LOCAL_SERVER, ZEL_BENCH_SERVER_DIR, &s))
    return fprintf(stderr, "bench_meta: no server\n"), 1;
  Flat flat;
  Raw raw;
  if (!flat.Open(s) || !raw.Open(s)) return fprintf(stderr, "bench_meta: cannot connect\n"), 1;
  // The process id keeps simultaneous runs on one server apart.
  const std::string schema = "zeltest_bench_meta" + std::to_string(getpid());
  // Process ids recur, so a schema left by an earlier run may bear this name and is dropped first.
  bool ok = flat.Sql("DROP DATABASE IF EXISTS " + schema) && flat.Sql("CREATE DATABASE " + schema);
  for (int t = 0; t < kTables && ok; ++t) {
    std::string create = "CREATE TABLE " + schema + ".t" + std::to_string(t) +
                         " (id INT AUTO_INCREMENT PRIMARY KEY";
    static const char *const kTypes[] = {"VARCHAR(40)", "INT", "DECIMAL(10,2)", "DATETIME",
                                         "TEXT", "BIGINT UNSIGNED", "DOUBLE", "CHAR(8)"};
    // Starts at 1 because id is the first column. The types cycle by c % 8: c1 is INT, c8 is
    // VARCHAR(40), c19 is DATETIME. As an INT, c1 can be indexed without a prefix length, which
    // TEXT would need.
    for (int c = 1; c < kColumns; ++c)
      create += ", c" + std::to_string(c) + " " + kTypes[c % 8] + (c == 1 ? " NOT NULL" : "");
    // Together with the primary key this makes the two rows expected from GetIndexes.
    ok = flat.Sql(create + ", KEY ix_c1 (c1))");
  }
  if (!ok) return fprintf(stderr, "bench_meta: cannot make the schema\n"), 1;

  struct Way {
    const char *name;
    std::string text;  // the metadata command
    std::string sql;   // the query it sends, caught from the trace
    long rows = 0;
    std::vector<double> driver, raw, ratio;
  };
  std::vector<Way> ways = {
      {"GetTables (1000 rows)", "GetTables " + schema + ".%", "", 0, {}, {}, {}},
      {"GetColumns one table (20 rows)", "GetColumns " + schema + ".t500.%", "", 0, {}, {}, {}},
      {"GetColumns all tables (20000 rows)", "GetColumns " + schema + ".``.%", "", 0, {}, {}, {}},
      {"GetIndexes one table (2 rows)", "GetIndexes " + schema + ".t500", "", 0, {}, {}, {}},
  };
  // The callback is set only while the queries are caught. Left on, its text conversion would be
  // charged to the driver in the timed rounds.
  flat.ZELConnection_SetCallbackEvent(flat.connection, &flat, &Flat::Trace);
  for (Way &w : ways) {
    // Cleared so that a request that traces no SELECT fails below instead of inheriting the query
    // of the way before it.
    flat.lastQuery.clear();
    w.rows = flat.Meta(w.text);
    w.sql = flat.lastQuery;
    // Equal row counts show that the caught query is the one that delivers the result, so both
    // sides fetch the same rows.
    if (w.rows < 0 || w.sql.empty() || raw.Run(w.sql) != w.rows)
      return fprintf(stderr, "bench_meta: %s failed\n", w.text.c_str()), 1;
  }
  flat.ZELConnection_SetCallbackEvent(flat.connection, nullptr, nullptr);

  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (int round = 0; round < kRounds; ++round) {
    for (Way &w : ways) {
      double took[2];
      for (int k = 0; k < 2; ++k) {
        // True when this turn is the driver's, whichever turn it is. Round 0 runs driver then raw;
        // round 1 gives 1 % 2 and then 2 % 2, so raw then driver.
        const bool driverFirst = (round + k) % 2 == 0;
        auto start = Clock::now();
        long rows = driverFirst ? flat.Meta(w.text) : raw.Run(w.sql);
        // Slot 0 is always the driver and slot 1 the client library, whatever the order of the
        // turns.
        took[driverFirst ? 0 : 1] = ms(Clock::now() - start);
        if (rows != w.rows) return fprintf(stderr, "bench_meta: row count changed\n"), 1;
      }
      w.driver.push_back(took[0]);
      w.raw.push_back(took[1]);
      // Divides two neighbouring runs, so slow drift of the server largely cancels out. The median
      // of these differs from the ratio of the medians: times 2, 4, 9 against 1, 4, 3 give 2 here,
      // but 4 / 3 from the medians.
      w.ratio.push_back(took[0] / took[1]);
    }
  }
  printf("%d tables x %d columns, %d interleaved rounds, medians\n", kTables, kColumns, kRounds);
  printf("%-36s %12s %12s %14s\n", "request", "driver ms", "raw ms", "driver / raw");
  for (const Way &w : ways)
    printf("%-36s %12.2f %12.2f %14.2f\n", w.name, Median(w.driver), Median(w.raw),
           Median(w.ratio));
  // Has to come before StopServer, while there is still a connection; a server that was named
  // rather than started here would otherwise keep the schema.
  flat.Sql("DROP DATABASE IF EXISTS " + schema);
  // A server started here goes with the run.
  return bench::StopServer(ZEL_BENCH_LOCAL_SERVER, s) ? 0 : 1;
}
