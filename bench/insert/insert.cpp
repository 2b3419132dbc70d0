// 20 000 single-row INSERTs of five parameters each (integer, text, date, double, text), four
// ways: through the driver on its text path (prepare once, set the five parameters, execute),
// through the driver on its binary path (the connection's "prepare sql"), through the raw client
// library doing the text path's work by hand (each value formatted, escaped with
// mysql_real_escape_string and written into the statement text between quotes), and through the
// raw client library's prepared statement (mysql_stmt_execute with the values bound natively).
// The runs are interleaved in blocks so that the server's state drifts alike for all. Prints
// the times and the median block ratios driver / raw of each path.
//
// The server: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_* variables), else a
// throwaway one started with scripts/local-server for this run.
#include <dlfcn.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../common/benchserver.h"
#include "rows.h"
#include "zel/sqldriver.h"

namespace {

constexpr int kRows = 20000;
constexpr int kBlock = 250;
constexpr int kWarmUp = 500;


using bench::MakeRow;
using bench::Row;

// ---- Through the driver -------------------------------------------------------------------

struct DriverRun {
  SQLConnection *conn = nullptr;
  SQLCommand *cmd = nullptr;
  bool binary = false;

  bool Open(const bench::Server &s, const std::string &table) {
    return bench::OpenInsert(s, table, binary, &conn, &cmd);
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

  bool Open(const bench::Server &s, const std::string &table) {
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
  static void DayToDate(int32_t n, int *y, int *m, int *d) { bench::DayToDate(n, y, m, d); }
};

// The client library's prepared statement: the values bound natively, one execute per row.
struct RawStmtRun {
  decltype(&mysql_stmt_init) stmtInit;
  decltype(&mysql_stmt_prepare) prepare;
  decltype(&mysql_stmt_bind_param) bindParam;
  decltype(&mysql_stmt_execute) execute;
  decltype(&mysql_stmt_error) error;
  decltype(&mysql_stmt_close) stmtClose;
  MYSQL_STMT *stmt = nullptr;
  MYSQL_BIND bind[5];
  int32_t id = 0;
  char name[32] = {}, note[32] = {};
  unsigned long nameLength = 0, noteLength = 0;
  MYSQL_TIME day{};
  double price = 0;

  bool Open(RawRun &raw, const std::string &table) {
    void *h = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    stmtInit = reinterpret_cast<decltype(stmtInit)>(dlsym(h, "mysql_stmt_init"));
    prepare = reinterpret_cast<decltype(prepare)>(dlsym(h, "mysql_stmt_prepare"));
    bindParam = reinterpret_cast<decltype(bindParam)>(dlsym(h, "mysql_stmt_bind_param"));
    execute = reinterpret_cast<decltype(execute)>(dlsym(h, "mysql_stmt_execute"));
    error = reinterpret_cast<decltype(error)>(dlsym(h, "mysql_stmt_error"));
    stmtClose = reinterpret_cast<decltype(stmtClose)>(dlsym(h, "mysql_stmt_close"));
    stmt = stmtInit(raw.m);
    const std::string sql = "INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)";
    if (!stmt || prepare(stmt, sql.c_str(), sql.size()) != 0) return false;
    memset(bind, 0, sizeof bind);
    bind[0].buffer_type = MYSQL_TYPE_LONG;
    bind[0].buffer = &id;
    bind[1].buffer_type = MYSQL_TYPE_STRING;
    bind[1].buffer = name;
    bind[1].length = &nameLength;
    bind[2].buffer_type = MYSQL_TYPE_DATE;
    bind[2].buffer = &day;
    bind[3].buffer_type = MYSQL_TYPE_DOUBLE;
    bind[3].buffer = &price;
    bind[4].buffer_type = MYSQL_TYPE_STRING;
    bind[4].buffer = note;
    bind[4].length = &noteLength;
    return bindParam(stmt, bind) == 0;
  }
  bool Insert(const Row &r) {
    id = r.id;
    nameLength = strlen(r.name);
    memcpy(name, r.name, nameLength);
    int y, mo, d;
    RawRun::DayToDate(r.day, &y, &mo, &d);
    day.year = unsigned(y);
    day.month = unsigned(mo);
    day.day = unsigned(d);
    day.time_type = MYSQL_TIMESTAMP_DATE;
    price = r.price;
    noteLength = strlen(r.note);
    memcpy(note, r.note, noteLength);
    return execute(stmt) == 0;
  }
  void Close() {
    if (stmt) stmtClose(stmt);
    stmt = nullptr;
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

// The part of it spent in user mode: the driver's own work, without the system calls.
double UserSeconds() {
  rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6;
}

}  // namespace

int main() {
  bench::Server s;
  if (!bench::FindServer(ZEL_BENCH_LOCAL_SERVER, ZEL_BENCH_SERVER_DIR, &s)) {
    fprintf(stderr, "bench_insert: no server\n");
    return 1;
  }
  // The four ways, each into a table of its own: driver text, driver binary, raw text, raw
  // binary.
  const char *const kNames[4] = {"driver text", "driver binary", "raw text", "raw binary"};
  std::string tables[4];
  for (int w = 0; w < 4; ++w)
    tables[w] = "bench_ins_" + std::to_string(w) + "_" + std::to_string(getpid());
  DriverRun drvText, drvBinary;
  drvBinary.binary = true;
  RawRun raw;
  RawStmtRun rawStmt;
  int rc = 1;
  bool opened = raw.Open(s, tables[2]);
  if (opened) {
    for (const std::string &t : tables) {
      const std::string create = "CREATE TABLE " + t +
                                 " (id INT, name VARCHAR(40), made DATE, price DOUBLE, "
                                 "note VARCHAR(40), KEY (id)) ENGINE=MEMORY";
      raw.query(raw.m, create.c_str(), create.size());
    }
    opened = drvText.Open(s, tables[0]) && drvBinary.Open(s, tables[1]) &&
             rawStmt.Open(raw, tables[3]);
  }
  if (!opened) {
    fprintf(stderr, "bench_insert: cannot connect\n");
  } else {
    auto insert = [&](int way, const Row &r) {
      switch (way) {
        case 0: return drvText.Insert(r);
        case 1: return drvBinary.Insert(r);
        case 2: return raw.Insert(r);
        default: return rawStmt.Insert(r);
      }
    };
    Row row;
    bool ok = true;
    for (int i = 0; i < kWarmUp && ok; ++i) {
      MakeRow(-1 - i, &row);
      for (int w = 0; w < 4 && ok; ++w) ok = insert(w, row);
    }
    std::chrono::steady_clock::duration total[4] = {};
    double cpu[4] = {}, user[4] = {};
    std::vector<double> ratioText, ratioBinary, ratioPaths;
    for (int block = 0; block < kRows / kBlock && ok; ++block) {
      double took[4] = {};
      // Each block starts with another way.
      for (int k = 0; k < 4 && ok; ++k) {
        const int w = (block + k) % 4;
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        const double userStart = UserSeconds();
        for (int i = block * kBlock; i < (block + 1) * kBlock && ok; ++i) {
          MakeRow(i, &row);
          ok = insert(w, row);
        }
        const auto d = std::chrono::steady_clock::now() - start;
        total[w] += d;
        cpu[w] += CpuSeconds() - cpuStart;
        user[w] += UserSeconds() - userStart;
        took[w] = Seconds(d);
      }
      ratioText.push_back(took[0] / took[2]);
      ratioBinary.push_back(took[1] / took[3]);
      ratioPaths.push_back(took[1] / took[0]);
    }
    if (!ok) {
      fprintf(stderr, "bench_insert: an INSERT failed: %s / %s\n", raw.error(raw.m),
              rawStmt.error(rawStmt.stmt));
    } else {
      // The same rows must have arrived every way.
      for (int w = 0; w < 4 && ok; ++w) {
        if (w == 2) continue;
        const std::string check = "SELECT COUNT(*) FROM " + tables[w] + " d JOIN " + tables[2] +
                                  " r USING (id, name, made, price, note)";
        long matched = -1;
        if (raw.query(raw.m, check.c_str(), check.size()) == 0) {
          if (MYSQL_RES *res = raw.store(raw.m)) {
            if (MYSQL_ROW r = raw.fetch(res)) matched = atol(r[0]);
            raw.freeResult(res);
          }
        }
        if (matched != kRows + kWarmUp) {
          fprintf(stderr, "bench_insert: %s: %ld rows alike, %d expected\n", kNames[w], matched,
                  kRows + kWarmUp);
          ok = false;
        }
      }
    }
    if (ok) {
      auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      printf("rows:   %d single-row INSERTs of 5 parameters each way, blocks of %d\n", kRows,
             kBlock);
      for (int w = 0; w < 4; ++w)
        printf("%-14s %.3f s (%.1f us per INSERT, client processor %.3f s, %.3f s of it in user "
               "mode)\n",
               kNames[w], Seconds(total[w]), Seconds(total[w]) * 1e6 / kRows, cpu[w], user[w]);
      // Other work on the machine lands on one way or another; the median of the blocks'
      // ratios shows it.
      printf("median block ratio driver text / raw text:     %.3f\n", median(ratioText));
      printf("median block ratio driver binary / raw binary: %.3f\n", median(ratioBinary));
      printf("median block ratio driver binary / driver text: %.3f\n", median(ratioPaths));
      rc = 0;
    }
    for (const std::string &t : tables) {
      const std::string drop = "DROP TABLE IF EXISTS " + t;
      raw.query(raw.m, drop.c_str(), drop.size());
    }
  }
  rawStmt.Close();
  drvText.Close();
  drvBinary.Close();
  if (raw.m) raw.close(raw.m);
  if (!bench::StopServer(ZEL_BENCH_LOCAL_SERVER, s)) rc = 1;
  return rc;
}
