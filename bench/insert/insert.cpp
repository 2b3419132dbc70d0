// 20 000 single-row INSERTs of five parameters each (integer, text, date, double, text), once
// through the driver (prepare once, set the five parameters, execute) and once through the raw
// client library doing the same work by hand: each value formatted, escaped with
// mysql_real_escape_string and written into the statement text between quotes. The two runs are
// interleaved in blocks so that the server's state drifts alike for both. Prints both times and
// the ratio driver / raw.
//
// The server: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_* variables), else a
// throwaway one started with scripts/local-server for this run.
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

#include "zel/sqldriver.h"

namespace {

constexpr int kRows = 20000;
constexpr int kBlock = 250;
constexpr int kWarmUp = 500;
// 2024-03-05 as a day number; the date parameter runs on from there.
constexpr int32_t kFirstDay = 738950;

struct Server {
  std::string host, user, password, database;
  unsigned port = 0;
  bool own = false;
};

std::map<std::string, std::string> ReadEnvFile(const std::string &path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

bool FindServer(Server *s) {
  std::map<std::string, std::string> kv;
  if (const char *file = getenv("ZEL_TEST_SERVER_FILE")) kv = ReadEnvFile(file);
  for (const char *name : {"ZEL_TEST_HOST", "ZEL_TEST_PORT", "ZEL_TEST_USER", "ZEL_TEST_PASSWORD",
                           "ZEL_TEST_DATABASE"})
    if (const char *v = getenv(name)) kv[name] = v;
  if (kv["ZEL_TEST_HOST"].empty()) {
    const std::string cmd =
        std::string(ZEL_BENCH_LOCAL_SERVER) + " start " + ZEL_BENCH_SERVER_DIR + " >/dev/null";
    if (system(cmd.c_str()) != 0) return false;
    kv = ReadEnvFile(std::string(ZEL_BENCH_SERVER_DIR) + "/server.env");
    s->own = true;
  }
  s->host = kv["ZEL_TEST_HOST"];
  s->port = static_cast<unsigned>(atoi(kv["ZEL_TEST_PORT"].c_str()));
  s->user = kv["ZEL_TEST_USER"];
  s->password = kv["ZEL_TEST_PASSWORD"];
  s->database = kv["ZEL_TEST_DATABASE"];
  return !s->host.empty();
}

std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
unsigned short *W(std::u16string &s) { return reinterpret_cast<unsigned short *>(&s[0]); }

// The five values of row i, the same for both runs.
struct Row {
  int32_t id;
  char name[32];
  int32_t day;
  double price;
  char note[32];
};

void MakeRow(int i, Row *r) {
  r->id = i;
  snprintf(r->name, sizeof r->name, "O'Brien %d", i);
  r->day = kFirstDay + i % 1000;
  r->price = i * 0.25 + 0.5;
  snprintf(r->note, sizeof r->note, "back\\slash \"%d\"", i);
}

// ---- Through the driver -------------------------------------------------------------------

struct DriverRun {
  SQLConnection *conn = nullptr;
  SQLCommand *cmd = nullptr;

  bool Open(const Server &s, const std::string &table) {
    void *lib = dlopen(ZEL_BENCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fprintf(stderr, "%s\n", dlerror()), false;
    auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
    SQLDriver *drv = nullptr;
    char client[] = "libmariadb.so.3";
    if (!entry || entry(client, nullptr, &drv) != 0) return false;
    static char version[] = "3.0";
    drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version));
    if (drv->getSQLConnection(&conn) != 0) return false;
    std::u16string host = Wide(s.host), port = Wide(std::to_string(s.port));
    conn->setOption(eConnHostName, reinterpret_cast<LONGP>(W(host)));
    conn->setOption(eConnServerPort, reinterpret_cast<LONGP>(W(port)));
    std::u16string db = Wide(s.database), user = Wide(s.user), pw = Wide(s.password);
    if (conn->connect(W(db), W(user), W(pw)) != 0) return false;
    if (conn->getSQLCommand(&cmd) != 0) return false;
    std::u16string sql = Wide("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)");
    return cmd->prepare(W(sql), 5) == 0;
  }
  bool Insert(const Row &r) {
    cmd->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, const_cast<int32_t *>(&r.id), 0);
    cmd->setParameter(2, 0, paramIN, ltSTRING, 0, 0, 0, uint32_t(strlen(r.name) + 1),
                      const_cast<char *>(r.name), 0);
    cmd->setParameter(3, 0, paramIN, ltDATE, 0, 0, 0, 4, const_cast<int32_t *>(&r.day), 0);
    cmd->setParameter(4, 0, paramIN, ltDOUBLE, 0, 0, 0, 8, const_cast<double *>(&r.price), 0);
    cmd->setParameter(5, 0, paramIN, ltSTRING, 0, 0, 0, uint32_t(strlen(r.note) + 1),
                      const_cast<char *>(r.note), 0);
    return cmd->execute(nullptr) == 0;
  }
  void Close() {
    if (cmd) {
      cmd->close();
      cmd->Release();
    }
    if (conn) {
      conn->disconnect();
      conn->Release();
    }
  }
};

// ---- Through the client library -----------------------------------------------------------

struct RawRun {
  decltype(&mysql_init) init;
  decltype(&mysql_options) options;
  decltype(&mysql_real_connect) connect;
  decltype(&mysql_real_query) query;
  decltype(&mysql_real_escape_string) escape;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
  decltype(&mysql_store_result) store;
  decltype(&mysql_fetch_row) fetch;
  decltype(&mysql_free_result) freeResult;
  MYSQL *m = nullptr;
  std::string head;
  std::vector<char> buffer;

  bool Open(const Server &s, const std::string &table) {
    void *h = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    init = reinterpret_cast<decltype(init)>(dlsym(h, "mysql_init"));
    options = reinterpret_cast<decltype(options)>(dlsym(h, "mysql_options"));
    connect = reinterpret_cast<decltype(connect)>(dlsym(h, "mysql_real_connect"));
    query = reinterpret_cast<decltype(query)>(dlsym(h, "mysql_real_query"));
    escape = reinterpret_cast<decltype(escape)>(dlsym(h, "mysql_real_escape_string"));
    error = reinterpret_cast<decltype(error)>(dlsym(h, "mysql_error"));
    close = reinterpret_cast<decltype(close)>(dlsym(h, "mysql_close"));
    store = reinterpret_cast<decltype(store)>(dlsym(h, "mysql_store_result"));
    fetch = reinterpret_cast<decltype(fetch)>(dlsym(h, "mysql_fetch_row"));
    freeResult = reinterpret_cast<decltype(freeResult)>(dlsym(h, "mysql_free_result"));
    m = init(nullptr);
    options(m, MYSQL_SET_CHARSET_NAME, "latin1");  // what the driver's ANSI connection uses
    if (!connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(), s.port,
                 nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS))
      return fprintf(stderr, "%s\n", error(m)), false;
    head = "INSERT INTO " + table + " VALUES (";
    buffer.resize(4096);
    return true;
  }
  // Escapes one value text between quotes at p.
  char *Put(char *p, const char *text) {
    *p++ = '\'';
    p += escape(m, p, text, strlen(text));
    *p++ = '\'';
    return p;
  }
  bool Insert(const Row &r) {
    char id[16], day[40], price[400];
    snprintf(id, sizeof id, "%d", r.id);
    // The day number decoded to its date, as the driver does.
    int y, mo, d;
    DayToDate(r.day, &y, &mo, &d);
    snprintf(day, sizeof day, "%d-%d-%d", y, mo, d);
    snprintf(price, sizeof price, "%f", r.price);
    char *p = buffer.data();
    memcpy(p, head.data(), head.size());
    p += head.size();
    p = Put(p, id);
    *p++ = ',';
    *p++ = ' ';
    p = Put(p, r.name);
    *p++ = ',';
    *p++ = ' ';
    p = Put(p, day);
    *p++ = ',';
    *p++ = ' ';
    p = Put(p, price);
    *p++ = ',';
    *p++ = ' ';
    p = Put(p, r.note);
    *p++ = ')';
    return query(m, buffer.data(), static_cast<unsigned long>(p - buffer.data())) == 0;
  }
  // Day number (1 January of year 1 is day 1) to its Gregorian date.
  static void DayToDate(int32_t n, int *y, int *m, int *d) {
    // Civil-from-days with the epoch moved from 1970-03-01 to day 1.
    int64_t z = int64_t(n) - 1 - 719162 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = int64_t(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(year + (*m <= 2));
  }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Processor time of this thread: the client's own share of the wall time.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main() {
  Server s;
  if (!FindServer(&s)) {
    fprintf(stderr, "bench_insert: no server\n");
    return 1;
  }
  const std::string tDriver = "bench_ins_drv_" + std::to_string(getpid());
  const std::string tRaw = "bench_ins_raw_" + std::to_string(getpid());
  DriverRun drv;
  RawRun raw;
  int rc = 1;
  if (!raw.Open(s, tRaw) || !drv.Open(s, tDriver)) {
    fprintf(stderr, "bench_insert: cannot connect\n");
  } else {
    for (const std::string &t : {tDriver, tRaw}) {
      const std::string create = "CREATE TABLE " + t +
                                 " (id INT, name VARCHAR(40), made DATE, price DOUBLE, "
                                 "note VARCHAR(40), KEY (id)) ENGINE=MEMORY";
      raw.query(raw.m, create.c_str(), create.size());
    }
    Row row;
    bool ok = true;
    for (int i = 0; i < kWarmUp && ok; ++i) {
      MakeRow(-1 - i, &row);
      ok = drv.Insert(row) && raw.Insert(row);
    }
    std::chrono::steady_clock::duration tDrv{}, tRawTime{};
    double cpuDrv = 0, cpuRaw = 0, blockDrv = 0, blockRaw = 0;
    std::vector<double> blockRatios;
    for (int block = 0; block < kRows / kBlock && ok; ++block) {
      // Alternate which side goes first.
      for (int side = 0; side < 2 && ok; ++side) {
        const bool bDriver = (side == 0) == (block % 2 == 0);
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        for (int i = block * kBlock; i < (block + 1) * kBlock && ok; ++i) {
          MakeRow(i, &row);
          ok = bDriver ? drv.Insert(row) : raw.Insert(row);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        (bDriver ? tDrv : tRawTime) += took;
        (bDriver ? cpuDrv : cpuRaw) += CpuSeconds() - cpuStart;
        (bDriver ? blockDrv : blockRaw) = Seconds(took);
      }
      blockRatios.push_back(blockDrv / blockRaw);
    }
    if (!ok) {
      fprintf(stderr, "bench_insert: an INSERT failed: %s\n", raw.error(raw.m));
    } else {
      // The same rows must have arrived both ways.
      const std::string check = "SELECT COUNT(*) FROM " + tDriver + " d JOIN " + tRaw +
                                " r USING (id, name, made, price, note)";
      long matched = -1;
      if (raw.query(raw.m, check.c_str(), check.size()) == 0) {
        if (MYSQL_RES *res = raw.store(raw.m)) {
          if (MYSQL_ROW r = raw.fetch(res)) matched = atol(r[0]);
          raw.freeResult(res);
        }
      }
      if (matched != kRows + kWarmUp) {
        fprintf(stderr, "bench_insert: %ld rows alike, %d expected\n", matched, kRows + kWarmUp);
        ok = false;
      }
    }
    if (ok) {
      printf("rows:   %d single-row INSERTs of 5 parameters each way\n", kRows);
      printf("driver: %.3f s (%.1f us per INSERT)\n", Seconds(tDrv), Seconds(tDrv) * 1e6 / kRows);
      printf("raw:    %.3f s (%.1f us per INSERT)\n", Seconds(tRawTime),
             Seconds(tRawTime) * 1e6 / kRows);
      printf("client processor time: driver %.3f s, raw %.3f s\n", cpuDrv, cpuRaw);
      // Other work on the machine lands on one side or the other; the median of the blocks'
      // ratios shows it.
      std::sort(blockRatios.begin(), blockRatios.end());
      printf("median ratio of %zu blocks of %d: %.3f\n", blockRatios.size(), kBlock,
             blockRatios[blockRatios.size() / 2]);
      printf("ratio:  %.3f (driver / raw)\n", Seconds(tDrv) / Seconds(tRawTime));
      rc = 0;
    }
    for (const std::string &t : {tDriver, tRaw}) {
      const std::string drop = "DROP TABLE IF EXISTS " + t;
      raw.query(raw.m, drop.c_str(), drop.size());
    }
  }
  drv.Close();
  if (raw.m) raw.close(raw.m);
  if (s.own) {
    const std::string cmd = std::string(ZEL_BENCH_LOCAL_SERVER) + " stop " + ZEL_BENCH_SERVER_DIR;
    if (system(cmd.c_str()) != 0) rc = 1;
  }
  return rc;
}
