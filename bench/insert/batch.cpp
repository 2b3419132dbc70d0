// Loading many rows of the insert benchmark's table, each way in a process of its own so that its
// peak memory is its own: one-row executions and batches through the driver on its text and
// binary paths, zelsql --load of a CSV file, and LOAD DATA LOCAL INFILE of the same file sent by
// the raw client library. The ways run in a rotating order, ROUNDS times; prints the median
// times, the ratios and each way's peak resident memory.
//
//   bench_insert_batch [ROWS [ROUNDS [BATCH]]]   (defaults 1000000, 3, 10000)
//
// The server: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_* variables), else a
// throwaway one started with scripts/local-server for this run.
#include <dlfcn.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../common/benchserver.h"
#include "rows.h"
#include "zel/sqldriver.h"
#include "../common/benchstats.h"

namespace {

using bench::Median;

// The values index kNames and the per-way arrays in main, and reach the child as a decimal number.
// The closing comparison stops at kWays - 1, so kLoadData, its reference, must stay last before
// kWays.
enum Way { kOneText, kOneBinary, kBatchText, kBatchBinary, kZelsqlLoad, kLoadData, kWays };
const char *const kNames[kWays] = {"one-row text", "one-row binary", "batch text",
                                   "batch binary", "zelsql --load", "LOAD DATA (raw)"};

using bench::DayToDate;
using bench::MakeRow;
using bench::Row;

// One CSV field in RFC 4180 quoting.
void PutCsv(FILE *f, const char *text) {
  // Each text field is quoted and a quote inside it doubled, so a"b is written as "a""b".
  // LoadDataWay's ENCLOSED BY and empty ESCAPED BY depend on this form.
  fputc('"', f);
  for (const char *p = text; *p; ++p) {
    if (*p == '"') fputc('"', f);
    fputc(*p, f);
  }
  fputc('"', f);
}

bool WriteCsv(const std::string &path, int rows) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs("id,name,made,price,note\n", f);
  Row r;
  for (int i = 0; i < rows; ++i) {
    // DriverWay builds its rows with the same MakeRow and the same numbers; the row-for-row
    // comparison at the end of main needs that.
    MakeRow(i, &r);
    int y, m, d;
    DayToDate(r.day, &y, &m, &d);
    fprintf(f, "%d,", r.id);
    PutCsv(f, r.name);
    // 17 significant digits bring a double back exactly, which matters because the final join
    // compares price for equality.
    fprintf(f, ",%04d-%02d-%02d,%.17g,", y, m, d, r.price);
    PutCsv(f, r.note);
    fputc('\n', f);
  }
  // Buffered rows may reach the disk only here, so a full disk can first show as a failing fclose.
  return fclose(f) == 0;
}

// The client library, loaded by name as the driver loads it: nothing here links it.
struct Client {
  // decltype does not evaluate its operand, so the pointers take their types from mysql.h without
  // a link-time reference to the functions.
  decltype(&mysql_init) init;
  decltype(&mysql_options) options;
  decltype(&mysql_real_connect) connect;
  decltype(&mysql_query) query;
  decltype(&mysql_store_result) store;
  decltype(&mysql_fetch_row) fetch;
  decltype(&mysql_free_result) freeResult;
  decltype(&mysql_error) error;
  decltype(&mysql_close) close;
  bool Load() {
    // The handle is never closed, which keeps the pointers valid for the life of the process.
    void *h = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
#define BIND(field, name) field = reinterpret_cast<decltype(field)>(dlsym(h, #name))
    BIND(init, mysql_init);
    BIND(options, mysql_options);
    BIND(connect, mysql_real_connect);
    BIND(query, mysql_query);
    BIND(store, mysql_store_result);
    BIND(fetch, mysql_fetch_row);
    BIND(freeResult, mysql_free_result);
    BIND(error, mysql_error);
    BIND(close, mysql_close);
#undef BIND
    return init && options && connect && query && store && fetch && freeResult && error && close;
  }
};
// Filled by Load at the start of main, in the parent and again in each child, since exec discards
// the parent's memory.
Client C;


// ---- The ways, each run in a child process ------------------------------------------------

bool DriverWay(const bench::Server &s, const std::string &table, int rows, int batch, bool binary) {
  SQLConnection *conn = nullptr;
  SQLCommand *cmd = nullptr;
  if (!bench::OpenInsert(s, table, binary, &conn, &cmd)) return false;
  Row r;
  bool ok = true;
  for (int first = 0; first < rows && ok; first += batch) {
    // The last batch may be short: 25000 rows in batches of 10000 give n = 10000, 10000 and 5000.
    // With a batch of 1, n is 1 each time.
    const int n = std::min(batch, rows - first);
    // Set anew for each batch, before its parameters, because n can shrink on the last one.
    if (batch > 1) ok = cmd->setOption(eCommBlockWrite, n) == 0;
    for (int k = 0; k < n && ok; ++k) {
      MakeRow(first + k, &r);
      // The row's place within its batch. An unsigned short ends at 65535, hence main's limit of
      // 65536 rows a batch.
      const unsigned short set = batch > 1 ? static_cast<unsigned short>(k) : 0;
      ok = cmd->setParameter(1, set, paramIN, ltINT32, 0, 0, 0, 4, &r.id, 0) == 0 &&
           cmd->setParameter(2, set, paramIN, ltSTRING, 0, 0, 0, uint32_t(strlen(r.name) + 1),
                             r.name, 0) == 0 &&
           cmd->setParameter(3, set, paramIN, ltDATE, 0, 0, 0, 4, &r.day, 0) == 0 &&
           cmd->setParameter(4, set, paramIN, ltDOUBLE, 0, 0, 0, 8, &r.price, 0) == 0 &&
           cmd->setParameter(5, set, paramIN, ltSTRING, 0, 0, 0, uint32_t(strlen(r.note) + 1),
                             r.note, 0) == 0;
      // One-row ways execute inside the loop after each row; batch ways execute once below, when
      // all n rows are set.
      if (batch == 1 && ok) ok = cmd->execute(nullptr) == 0;
    }
    if (batch > 1 && ok) ok = cmd->execute(nullptr) == 0;
  }
  if (!ok) {
    unsigned short len = 0;
    // The message is fetched before the command is closed and released. The buffer has one unit
    // more than the length for the terminator, which the narrow copy leaves out.
    cmd->getErrorMessageLen(&len);
    std::vector<unsigned short> text(len + 1);
    cmd->getErrorMessage(text.data());
    std::string narrow(text.begin(), text.end() - 1);
    fprintf(stderr, "bench_insert_batch: %s\n", narrow.c_str());
  }
  cmd->close();
  cmd->Release();
  conn->disconnect();
  conn->Release();
  return ok;
}

bool LoadDataWay(const bench::Server &s, const std::string &table, const std::string &csv) {
  MYSQL *m = C.init(nullptr);
  unsigned int on = 1;
  // Has to precede the connect, as the client announces LOCAL INFILE support while connecting.
  C.options(m, MYSQL_OPT_LOCAL_INFILE, &on);
  if (!C.connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                          s.database.c_str(), s.port, nullptr, 0))
    return fprintf(stderr, "%s\n", C.error(m)), false;
  // The clauses mirror WriteCsv: comma, optional quotes, newline, and one header line to skip. The
  // empty ESCAPED BY makes a backslash ordinary data.
  const std::string sql = "LOAD DATA LOCAL INFILE '" + csv + "' INTO TABLE " + table +
                          " CHARACTER SET latin1 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY "
                          "'\"' ESCAPED BY '' LINES TERMINATED BY '\\n' IGNORE 1 LINES";
  const bool ok = C.query(m, sql.c_str()) == 0;
  if (!ok) fprintf(stderr, "bench_insert_batch: %s\n", C.error(m));
  C.close(m);
  return ok;
}

bool ZelsqlWay(const bench::Server &s, const std::string &table, const std::string &csv,
               int batch) {
  const std::string cmd = std::string(ZEL_BENCH_ZELSQL) + " --no-defaults -h " + s.host + " -P " +
                          std::to_string(s.port) + " -u " + s.user + " -D " + s.database +
                          " --batch-size " + std::to_string(batch) +
                          " --load " + csv + " --into " + table + " >/dev/null";
  // The password travels in the environment, so it does not appear on the command line. The
  // setting stays within this child process.
  setenv("MYSQL_PWD", s.password.c_str(), 1);
  return system(cmd.c_str()) == 0;
}

// ---- The parent ---------------------------------------------------------------------------

struct Outcome {
  // Stays negative when the child could not be started, was killed by a signal or exited with a
  // nonzero status; main tests for that.
  double seconds = -1;  // of the child, start to exit
  long peakKiB = 0;
};

Outcome RunChild(const char *self, Way way, const std::string &table, int rows, int batch,
                 const std::string &csv) {
  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    const std::string w = std::to_string(int(way)), r = std::to_string(rows),
                      b = std::to_string(batch);
    // The argument order is the one main reads back: with the program name it makes the seven
    // arguments that select child mode. Executing the program afresh keeps the parent's memory out
    // of the child's peak.
    execl(self, self, "--way", w.c_str(), table.c_str(), r.c_str(), b.c_str(), csv.c_str(),
          static_cast<char *>(nullptr));
    // Reached only if execl fails. _exit leaves alone the stdio buffers inherited from the parent,
    // which would otherwise be written twice.
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  // wait4 gives the usage of this one child together with descendants it has waited for, so the
  // zelsql process run through system counts towards its way's peak.
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return out;
  // The time spans process start, library loading and connecting as well as the load itself,
  // equally for each way.
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peakKiB = ru.ru_maxrss;
  return out;
}

// Any result set is stored and freed even when no value is wanted, since the connection cannot
// take another statement before that. With a value wanted, an empty result or a NULL gives -1.
bool Query(MYSQL *m, const std::string &sql, long *value = nullptr) {
  if (C.query(m, sql.c_str()) != 0) return fprintf(stderr, "%s: %s\n", sql.c_str(), C.error(m)), false;
  MYSQL_RES *res = C.store(m);
  if (res && value) {
    MYSQL_ROW r = C.fetch(res);
    *value = r && r[0] ? atol(r[0]) : -1;
  }
  if (res) C.freeResult(res);
  return true;
}


}  // namespace

int main(int argc, char **argv) {
  const std::string localServer = ZEL_BENCH_LOCAL_SERVER, serverDir = ZEL_BENCH_SERVER_DIR;
  if (argc == 7 && strcmp(argv[1], "--way") == 0) {
    bench::Server s;
    if (!C.Load()) return 3;
    // The last argument 0 keeps a value already in the environment, such as the one the parent
    // set.
    setenv("ZEL_TEST_SERVER_FILE", (serverDir + "/server.env").c_str(), 0);
    // A non-empty ownDir means a server started by this very process; the child must use the
    // parent's, where its table is.
    if (!bench::FindServer(localServer, serverDir, &s) || !s.ownDir.empty()) return 3;
    const Way way = static_cast<Way>(atoi(argv[2]));
    const std::string table = argv[3], csv = argv[6];
    const int rows = atoi(argv[4]), batch = atoi(argv[5]);
    bool ok = false;
    switch (way) {
      case kOneText: ok = DriverWay(s, table, rows, 1, false); break;
      case kOneBinary: ok = DriverWay(s, table, rows, 1, true); break;
      case kBatchText: ok = DriverWay(s, table, rows, batch, false); break;
      case kBatchBinary: ok = DriverWay(s, table, rows, batch, true); break;
      case kZelsqlLoad: ok = ZelsqlWay(s, table, csv, batch); break;
      default: ok = LoadDataWay(s, table, csv); break;
    }
    return ok ? 0 : 1;
  }
  const int rows = argc > 1 ? atoi(argv[1]) : 1000000;
  const int rounds = argc > 2 ? atoi(argv[2]) : 3;
  const int batch = argc > 3 ? atoi(argv[3]) : 10000;
  bench::Server s;
  if (!C.Load()) return fprintf(stderr, "bench_insert_batch: no libmariadb.so.3\n"), 1;
  // FindServer comes last in the condition, so bad arguments end the run before a server is
  // started.
  if (rows <= 0 || rounds <= 0 || batch <= 1 || batch > 65536 ||
      !bench::FindServer(localServer, serverDir, &s)) {
    fprintf(stderr, "usage: bench_insert_batch [ROWS [ROUNDS [BATCH 2..65536]]]; or no server\n");
    return 1;
  }
  // Children find the server through its file, whoever started it.
  if (!s.ownDir.empty()) setenv("ZEL_TEST_SERVER_FILE", (s.ownDir + "/server.env").c_str(), 1);
  const std::string csv = serverDir + "-rows.csv";
  MYSQL *m = C.init(nullptr);
  // Remains 1 until the results are printed, so each failure falls through to the clean-up below
  // and still reports an error.
  int rc = 1;
  if (!WriteCsv(csv, rows) ||
      !C.connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                          s.database.c_str(), s.port, nullptr, 0)) {
    fprintf(stderr, "bench_insert_batch: cannot write %s or connect\n", csv.c_str());
  } else {
    std::string tables[kWays];
    // MEMORY tables are capped by this limit, 4 GiB here, as it stands in the session that creates
    // or truncates them. Both happen on this connection, so the children's inserts come under it
    // too.
    bool ok = Query(m, "SET SESSION max_heap_table_size = 4294967296");
    for (int w = 0; w < kWays && ok; ++w) {
      tables[w] = "bench_batch_" + std::to_string(w) + "_" + std::to_string(getpid());
      ok = Query(m, "CREATE TABLE " + tables[w] +
                        " (id INT, name VARCHAR(40), made DATE, price DOUBLE, note VARCHAR(40), "
                        "KEY (id)) ENGINE=MEMORY");
    }
    std::vector<double> times[kWays];
    long peak[kWays] = {};
    bool have[kWays] = {};
    for (int round = 0; round < rounds && ok; ++round) {
      for (int k = 0; k < kWays && ok; ++k) {
        // Round 0 runs the ways as 0 1 2 3 4 5, round 1 as 1 2 3 4 5 0, so no way keeps a fixed
        // place in the order.
        const Way w = static_cast<Way>((round + k) % kWays);
        ok = Query(m, "TRUNCATE TABLE " + tables[w]);
        const Outcome o = RunChild(argv[0], w, tables[w], rows, batch, csv);
        long count = -1;
        // A clean exit is not enough: the table must also hold exactly the expected number of
        // rows.
        if (ok) ok = Query(m, "SELECT COUNT(*) FROM " + tables[w], &count);
        if (o.seconds < 0 || count != rows) {
          // zelsql may be built without --load; the others must work.
          fprintf(stderr, "bench_insert_batch: %s failed (%ld rows)\n", kNames[w], count);
          if (w != kZelsqlLoad) ok = false;
          continue;
        }
        times[w].push_back(o.seconds);
        // The peak is the highest over the rounds, while the times are reduced to their median.
        peak[w] = std::max(peak[w], o.peakKiB);
        have[w] = true;
      }
    }
    // Every way stored the same rows as LOAD DATA.
    for (int w = 0; w < kWays - 1 && ok; ++w) {
      if (!have[w]) continue;
      long same = -1;
      // A row counts only if all five columns are equal, so one altered price or a NULL leaves the
      // total short of rows.
      ok = Query(m, "SELECT COUNT(*) FROM " + tables[w] + " d JOIN " + tables[kLoadData] +
                        " r USING (id, name, made, price, note)", &same);
      if (ok && same != rows) {
        fprintf(stderr, "bench_insert_batch: %s: %ld rows alike of %d\n", kNames[w], same, rows);
        ok = false;
      }
    }
    if (ok) {
      printf("rows: %d of the insert benchmark's table each way, batches of %d, %d rounds in a "
             "rotating order; each way in a process of its own\n", rows, batch, rounds);
      for (int w = 0; w < kWays; ++w) {
        if (!have[w]) {
          printf("%-16s (not run)\n", kNames[w]);
          continue;
        }
        printf("%-16s median %8.3f s  %9.0f rows/s  peak RSS %6ld KiB\n", kNames[w],
               Median(times[w]), rows / Median(times[w]), peak[w]);
      }
      // With ok still true, every way except zelsql has a time from each round, so only its ratio
      // needs the have check.
      const double load = Median(times[kLoadData]);
      printf("batch binary / LOAD DATA: %.2f\n", Median(times[kBatchBinary]) / load);
      printf("batch text / LOAD DATA:   %.2f\n", Median(times[kBatchText]) / load);
      printf("one-row text / batch text:     %.1f\n", Median(times[kOneText]) / Median(times[kBatchText]));
      printf("one-row binary / batch binary: %.1f\n", Median(times[kOneBinary]) / Median(times[kBatchBinary]));
      if (have[kZelsqlLoad]) printf("zelsql --load / LOAD DATA: %.2f\n", Median(times[kZelsqlLoad]) / load);
      rc = 0;
    }
    // Also runs after a failure. Names are empty for tables whose creation was never attempted,
    // and IF EXISTS covers one whose creation failed.
    for (const std::string &t : tables)
      if (!t.empty()) Query(m, "DROP TABLE IF EXISTS " + t);
  }
  C.close(m);
  unlink(csv.c_str());
  // Comes after the drops and the close, which still need the server. A failed stop turns even a
  // good run into exit status 1.
  if (!bench::StopServer(localServer, s)) rc = 1;
  return rc;
}
