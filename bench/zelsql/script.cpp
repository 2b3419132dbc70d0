// zelsql reading a script: a script of one long statement (a text literal the server measures)
// of 8, 16 and 32 MB, and one of many short statements (each a round trip) of 0.5, 1 and 2 MB,
// each run by zelsql as a process
// of its own with standard input from the file. The sizes are interleaved over the rounds, so
// drift on the machine lands on all alike; prints each run's median wall time and peak memory,
// and the ratios of each size to the smallest (2 and 4 for a reading that grows linearly).
//
// The server: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_* variables), else a
// throwaway one started with scripts/local-server for this run.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../common/benchserver.h"
#include "../common/benchstats.h"

namespace {

using bench::Median;

constexpr int kRounds = 5;
const int kSizes[] = {1, 2, 4};  // times the base size of each kind
constexpr size_t kLongBase = 8 * 1000 * 1000;
constexpr size_t kShortBase = 500 * 1000;

struct Run {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// zelsql with the server's flags, standard input from script, output thrown away.
Run Zelsql(const bench::Server &server, const std::string &script) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(script.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(127);
    dup2(in, 0);
    dup2(null, 1);
    setenv("ZELSQL_PASSWORD", server.password.c_str(), 1);
    const std::string port = std::to_string(server.port);
    execl(ZEL_BENCH_ZELSQL, ZEL_BENCH_ZELSQL, "--no-defaults", "-h", server.host.c_str(), "-P",
          port.c_str(), "-u", server.user.c_str(), "-D", server.database.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}


}  // namespace

int main() {
  bench::Server server;
  if (!bench::FindServer(ZEL_BENCH_LOCAL_SERVER, ZEL_BENCH_SERVER_DIR, &server)) return 1;
  char dir[] = "/tmp/bench-zelsql.XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  struct Script {
    std::string kind, file;
    double mb;
    std::vector<Run> runs;
  };
  std::vector<Script> scripts;
  for (int k : kSizes) {
    const size_t bytes = kLongBase * static_cast<size_t>(k);
    Script one{"one statement", std::string(dir) + "/one" + std::to_string(k) + ".sql",
               static_cast<double>(bytes) / 1e6, {}};
    std::ofstream(one.file) << "SELECT LENGTH('" << std::string(bytes, 'x') << "');\n";
    const size_t shortBytes = kShortBase * static_cast<size_t>(k);
    Script many{"short statements", std::string(dir) + "/many" + std::to_string(k) + ".sql",
                static_cast<double>(shortBytes) / 1e6, {}};
    {
      std::ofstream out(many.file);
      const std::string statement = "SELECT 'a;b' AS t; -- a comment; here\n";
      for (size_t n = 0; n < shortBytes; n += statement.size()) out << statement;
    }
    scripts.push_back(one);
    scripts.push_back(many);
  }
  int rc = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (Script &s : scripts) {
      Run r = Zelsql(server, s.file);
      if (r.status != 0) {
        fprintf(stderr, "zelsql failed (%d) on %s\n", r.status, s.file.c_str());
        rc = 1;
      }
      s.runs.push_back(r);
    }
  }
  printf("%-18s %6s %12s %12s %10s %10s\n", "script", "MB", "median s", "peak MB", "time x",
         "memory x");
  for (const Script &s : scripts) {
    std::vector<double> t;
    std::vector<long> m;
    for (const Run &r : s.runs) {
      t.push_back(r.seconds);
      m.push_back(r.peakKb);
    }
    const Script &base = s.kind == scripts[0].kind ? scripts[0] : scripts[1];
    std::vector<double> bt;
    std::vector<long> bm;
    for (const Run &r : base.runs) {
      bt.push_back(r.seconds);
      bm.push_back(r.peakKb);
    }
    printf("%-18s %6.1f %12.3f %12.1f %10.2f %10.2f\n", s.kind.c_str(), s.mb, Median(t),
           static_cast<double>(Median(m)) / 1024.0, Median(t) / Median(bt),
           static_cast<double>(Median(m)) / static_cast<double>(Median(bm)));
    std::remove(s.file.c_str());
  }
  rmdir(dir);
  if (!bench::StopServer(ZEL_BENCH_LOCAL_SERVER, server)) rc = 1;
  return rc;
}
