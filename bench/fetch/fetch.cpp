// Reading a stored result: the raw client library (mysql_store_result, mysql_fetch_row and the
// same text-to-value conversions the cursor uses) against the driver's cursor getters, on the
// same 200 000 rows of mixed types. Prints both times, their ratio (driver / raw), and what one
// call through the object interface costs by itself, the part of the difference no driver
// code can remove.
//
//   bench_fetch [rows]
// Uses the server named by ZEL_TEST_SERVER_FILE, or starts its own with scripts/local-server.
#include <dlfcn.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mysqlobj.h"  // the conversions only; the driver itself is reached with dlopen
#include "zel/sqldriver.h"

namespace {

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
  decltype(&mysql_fetch_row) fetchRow;
  decltype(&mysql_fetch_lengths) fetchLengths;
  decltype(&mysql_fetch_field) fetchField;
  decltype(&mysql_num_fields) numFields;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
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
  Bind(lib, c.fetchRow, "mysql_fetch_row");
  Bind(lib, c.fetchLengths, "mysql_fetch_lengths");
  Bind(lib, c.fetchField, "mysql_fetch_field");
  Bind(lib, c.numFields, "mysql_num_fields");
  Bind(lib, c.freeResult, "mysql_free_result");
  Bind(lib, c.error, "mysql_error");
  Bind(lib, c.close, "mysql_close");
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

// The raw reading: what a program on the client library alone does for the same values.
struct RawReader {
  const Client &c;
  MYSQL *m;
  MYSQL_RES *res = nullptr;
  short madeHint = 0;
  size_t nameCapacity = 0;  // getString's buffer less its terminator

  void Open(const std::string &select) {
    if (c.query(m, select.data(), select.size()) != 0) Die(c.error(m));
    res = c.store(m);
    if (!res) Die(c.error(m));
    const MYSQL_FIELD *fields = c.fetchField(res);
    madeHint = static_cast<short>(fields[5].length);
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
      check->Add(uint32_t(int32_t(TextToInteger(row[0], len[0]))));
      check->Add(uint64_t(TextToInteger(row[1], len[1])));
      double d = TextToDouble(row[2], len[2]);
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      check->Add(bits);
      FMTBcd bcd;
      StringToBcdN(row[3], len[3], &bcd);
      check->Add(bcd);
      size_t k = std::min<size_t>(len[4], nameCapacity);
      const void *zero = memchr(row[4], 0, k);
      if (zero) k = size_t(static_cast<const char *>(zero) - row[4]);
      memcpy(name, row[4], k);
      name[k] = 0;
      check->Add(name, strlen(name));
      SQLLTIMESTAMP ts;
      StringToTimeStampN(row[5], len[5], &ts, madeHint);
      check->Add(ts);
      check->Add(uint32_t(DateTextToDay(row[6], len[6])));
      int32_t t = 0;
      StringToTimeN(row[7], len[7], &t);
      check->Add(uint32_t(t));
      check->Add(uint8_t(TextToInteger(row[8], len[8])));
    }
    return done;
  }
  void Close() {
    c.freeResult(res);
    res = nullptr;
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

}  // namespace

int main(int argc, char **argv) {
  const long rows = argc > 1 ? atol(argv[1]) : 200000;
  if (rows <= 0) Die("rows must be positive");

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
  auto env = ReadEnvFile(envFile);
  Server s{env["ZEL_TEST_HOST"], env["ZEL_TEST_USER"], env["ZEL_TEST_PASSWORD"],
           env["ZEL_TEST_DATABASE"], unsigned(atoi(env["ZEL_TEST_PORT"].c_str()))};
  const std::string clientFile =
      getenv("ZEL_TEST_CLIENT_LIBRARY") ? getenv("ZEL_TEST_CLIENT_LIBRARY") : "libmariadb.so.3";

  // Raw connection: latin1, like a driver connection without a character set.
  Client c = LoadClient(clientFile);
  MYSQL *m = c.init(nullptr);
  c.options(m, MYSQL_SET_CHARSET_NAME, "latin1");
  if (!c.connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                 s.port, nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS))
    Die(c.error(m));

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
          std::to_string(rows),
  };
  for (const std::string &sql : setup)
    if (c.query(m, sql.data(), sql.size()) != 0) Die(sql + ": " + c.error(m));

  // The driver, through its object interface.
  void *lib = dlopen(ZEL_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) Die(dlerror());
  auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
  std::string clientName = clientFile;
  SQLDriver *drv = nullptr;
  if (!entry || entry(&clientName[0], nullptr, &drv) != 0) Die("cannot load the driver");
  static char version[] = "3.0";
  drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));
  SQLConnection *conn = nullptr;
  drv->getSQLConnection(&conn);
  std::u16string host = Wide(s.host), port = Wide(std::to_string(s.port));
  conn->setOption(eConnHostName, reinterpret_cast<LONGP>(W(host)));
  conn->setOption(eConnServerPort, reinterpret_cast<LONGP>(W(port)));
  std::u16string db = Wide(s.database), user = Wide(s.user), password = Wide(s.password);
  if (conn->connect(W(db), W(user), W(password)) != 0) Die("driver connect failed");
  SQLCommand *cmd = nullptr;
  conn->getSQLCommand(&cmd);

  const std::string select =
      std::string("SELECT ") + kColumns + " FROM " + table + " ORDER BY id";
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

  cmd->close();
  cmd->Release();
  conn->disconnect();
  conn->Release();
  drv->Release();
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

  if (rawSum != driverSum) Die("the two readings disagree");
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
  return 0;
}
