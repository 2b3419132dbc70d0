// What replication routing costs, on a throwaway primary with two replicas
// (scripts/local-replication) through the driver: connecting to a replica with TargetSession=any
// and =read-only (the check after login); one read on an open read-only session without and with
// ReplicaWaitTimeout while nothing is written (the wait is skipped); and a write on the primary
// followed by a read on the replica, without and with ReplicaWaitTimeout (the read then waits
// until the replica has the write). The ways run interleaved in rounds, each round a block of
// operations of every way in turn (the order rotating); prints the median time of one operation
// per way and the ratios of each pair.
//
//   bench_replication [operations [rounds]]   default: 2000 a way, in 10 rounds
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "benchserver.h"
#include "zel/sqldriver.h"
#include "../common/benchdriver.h"
#include "../common/benchstats.h"

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string &what) {
  fprintf(stderr, "bench_replication: %s\n", what.c_str());
  exit(1);
}

std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
LONGP L(std::u16string &s) { return reinterpret_cast<LONGP>(&s[0]); }
unsigned short *W(std::u16string &s) { return reinterpret_cast<unsigned short *>(&s[0]); }

struct Set {
  std::string password;
  unsigned primary = 0, replica = 0;
};

SQLConnection *Open(SQLDriver *drv, const Set &s, unsigned port, const std::string &settings) {
  SQLConnection *c = nullptr;
  if (drv->getSQLConnection(&c) != 0) Die("getSQLConnection failed");
  std::u16string host = U16("127.0.0.1"), p = U16(std::to_string(port)), text = U16(settings),
                 db = U16("zeltest"), user = U16("zeltest"), pw = U16(s.password);
  c->setOption(eConnHostName, L(host));
  c->setOption(eConnServerPort, L(p));
  if (!settings.empty()) c->setOption(eConnConnectionString, L(text));
  if (c->connect(W(db), W(user), W(pw)) != 0) Die("connect failed (" + settings + ")");
  return c;
}

void Close(SQLConnection *c) {
  c->disconnect();
  c->Release();
}

void Run(SQLConnection *c, const std::string &sql) {
  std::u16string text = U16(sql);
  SQLCommand *cmd = nullptr;
  SQLCursor *cur = nullptr;
  if (c->getSQLCommand(&cmd) != 0 || cmd->executeImmediate(W(text), &cur) != 0)
    Die(sql + " failed");
  if (cur) cur->Release();
  cmd->close();
  cmd->Release();
}

// The open sessions of the read and write ways.
struct Sessions {
  SQLConnection *writer, *reader, *waitingReader;
  int key = 0;
};

struct Way {
  const char *name;
  void (*op)(SQLDriver *, const Set &, Sessions &);
};

void ConnectAny(SQLDriver *d, const Set &s, Sessions &) {
  SQLConnection *c = Open(d, s, s.replica, "");
  Run(c, "SELECT 1");
  Close(c);
}
void ConnectReadOnly(SQLDriver *d, const Set &s, Sessions &) {
  SQLConnection *c = Open(d, s, s.replica, "TargetSession=read-only");
  Run(c, "SELECT 1");
  Close(c);
}
void ReadPlain(SQLDriver *, const Set &, Sessions &x) { Run(x.reader, "SELECT 1"); }
void ReadWaitIdle(SQLDriver *, const Set &, Sessions &x) { Run(x.waitingReader, "SELECT 1"); }
void WriteReadPlain(SQLDriver *, const Set &, Sessions &x) {
  const std::string k = std::to_string(++x.key % 1000);
  Run(x.writer, "REPLACE INTO bench_ryw VALUES (" + k + ", " + std::to_string(x.key) + ")");
  Run(x.reader, "SELECT v FROM bench_ryw WHERE id = " + k);
}
void WriteReadWait(SQLDriver *, const Set &, Sessions &x) {
  const std::string k = std::to_string(++x.key % 1000);
  Run(x.writer, "REPLACE INTO bench_ryw VALUES (" + k + ", " + std::to_string(x.key) + ")");
  Run(x.waitingReader, "SELECT v FROM bench_ryw WHERE id = " + k);
}

const Way kWays[] = {
    {"connect, any", ConnectAny},
    {"connect, read-only", ConnectReadOnly},
    {"read, no wait", ReadPlain},
    {"read, wait idle", ReadWaitIdle},
    {"write+read, no wait", WriteReadPlain},
    {"write+read, wait", WriteReadWait},
};
constexpr size_t kWayCount = sizeof kWays / sizeof kWays[0];


}  // namespace

int main(int argc, char **argv) {
  int ops = argc > 1 ? atoi(argv[1]) : 2000;
  int rounds = argc > 2 ? atoi(argv[2]) : 10;
  if (ops < 1 || rounds < 1 || ops < rounds) Die("usage: bench_replication [operations [rounds]]");
  int perRound = ops / rounds;

  char tmpl[] = "/tmp/bench_replication.XXXXXX";
  if (!mkdtemp(tmpl)) Die("mkdtemp failed");
  const std::string dir = tmpl;
  const std::string script = std::string(ZEL_SOURCE_DIR) + "/scripts/local-replication";
  if (system((script + " start " + dir + " 2 >" + dir + "/setup.log 2>&1").c_str()) != 0)
    Die("the replicated set did not start; see " + dir + "/setup.log");
  auto env = bench::ReadEnvFile(dir + "/replication.env");
  Set s{env["ZEL_TEST_PASSWORD"], static_cast<unsigned>(atoi(env["ZEL_TEST_NODE1_PORT"].c_str())),
        static_cast<unsigned>(atoi(env["ZEL_TEST_NODE2_PORT"].c_str()))};

  SQLDriver *drv = bench::LoadDriver(ZEL_DRIVER_LIBRARY);
  if (!drv) Die("the driver did not load");

  Sessions x{Open(drv, s, s.primary, "TargetSession=read-write,ReplicaWaitTimeout=30"),
             Open(drv, s, s.replica, "TargetSession=read-only"),
             Open(drv, s, s.replica, "TargetSession=read-only,ReplicaWaitTimeout=30")};
  Run(x.writer, "CREATE TABLE IF NOT EXISTS bench_ryw (id INT PRIMARY KEY, v INT)");
  for (const Way &w : kWays) w.op(drv, s, x);  // warm-up, and the table on the replica

  std::vector<double> perOpUs[kWayCount];
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < kWayCount; ++k) {
      size_t i = (k + static_cast<size_t>(r)) % kWayCount;
      auto start = Clock::now();
      for (int n = 0; n < perRound; ++n) kWays[i].op(drv, s, x);
      double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      perOpUs[i].push_back(us / perRound);
    }
  }
  printf("replication routing: %d operations a way in %d interleaved rounds\n", perRound * rounds,
         rounds);
  printf("  %-22s %14s\n", "way", "median us/op");
  double med[kWayCount];
  for (size_t i = 0; i < kWayCount; ++i) {
    med[i] = Median(perOpUs[i]);
    printf("  %-22s %14.1f\n", kWays[i].name, med[i]);
  }
  printf("  TargetSession check at connect: %.2fx\n", med[1] / med[0]);
  printf("  wait skipped, nothing written:  %.2fx\n", med[3] / med[2]);
  printf("  read-your-writes, write+read:   %.2fx\n", med[5] / med[4]);
  Close(x.writer);
  Close(x.reader);
  Close(x.waitingReader);
  drv->Release();
  system((script + " stop " + dir + " >/dev/null 2>&1").c_str());
  system(("rm -rf " + dir).c_str());
  return 0;
}
