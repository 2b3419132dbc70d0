// Connecting per request, as a web-style host does: connect, SELECT 1, disconnect, through the
// driver, unpooled and with Pooling=1, over plain TCP and over TLS (the server's certificate
// verified). The four ways run interleaved in rounds, each round a block of cycles of every
// way in turn (the order rotating), on one throwaway server with TLS started for the run.
// Prints the median time of one cycle per way, over the rounds, and the pooled speed-ups.
//
//   bench_connect [cycles [rounds]]   default: 5000 cycles a way, in 10 rounds
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "zel/sqldriver.h"
#include "../common/benchdriver.h"
#include "../common/benchstats.h"

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string &what) {
  fprintf(stderr, "bench_connect: %s\n", what.c_str());
  exit(1);
}

std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
LONGP L(std::u16string &s) { return reinterpret_cast<LONGP>(&s[0]); }
unsigned short *W(std::u16string &s) { return reinterpret_cast<unsigned short *>(&s[0]); }

struct Way {
  const char *name;
  bool pooled;
  bool tls;
};
const Way kWays[] = {
    {"plain, unpooled", false, false},
    {"plain, pooled", true, false},
    {"TLS, unpooled", false, true},
    {"TLS, pooled", true, true},
};
constexpr size_t kWayCount = sizeof kWays / sizeof kWays[0];

struct Target {
  unsigned port;
  std::string password;
  std::string ca;
};

std::string ErrorOf(SQLConnection *c) {
  unsigned short len = 0;
  c->getErrorMessageLen(&len);
  std::vector<unsigned short> text(len + 1u, 0);
  c->getErrorMessage(text.data());
  return std::string(text.begin(), text.end() - 1);
}

// One cycle: a new connection object, as a request would make, connected, one query, gone.
void Cycle(SQLDriver *drv, const Target &t, const Way &w) {
  SQLConnection *c = nullptr;
  if (drv->getSQLConnection(&c) != 0) Die("getSQLConnection failed");
  std::u16string host = U16("127.0.0.1"), port = U16(std::to_string(t.port));
  std::string text = std::string(w.pooled ? "Pooling=1,MaxPoolSize=4" : "") +
                     (w.tls ? std::string(w.pooled ? "," : "") + "SslCa=" + t.ca : "");
  std::u16string settings = U16(text), db = U16("zeltest"), user = U16("zeltest"),
                 pw = U16(t.password), sql = U16("SELECT 1");
  c->setOption(eConnHostName, L(host));
  c->setOption(eConnServerPort, L(port));
  c->setOption(eConnConnectionString, L(settings));
  if (c->connect(W(db), W(user), W(pw)) != 0) Die(std::string(w.name) + ": " + ErrorOf(c));
  SQLCommand *cmd = nullptr;
  SQLCursor *cur = nullptr;
  if (c->getSQLCommand(&cmd) != 0 || cmd->executeImmediate(W(sql), &cur) != 0)
    Die(std::string(w.name) + ": SELECT 1 failed");
  if (cur) cur->Release();
  cmd->close();
  cmd->Release();
  c->disconnect();
  c->Release();
}


}  // namespace

int main(int argc, char **argv) {
  int cycles = argc > 1 ? atoi(argv[1]) : 5000;
  int rounds = argc > 2 ? atoi(argv[2]) : 10;
  if (cycles < 1 || rounds < 1 || cycles < rounds) Die("usage: bench_connect [cycles [rounds]]");
  int perRound = cycles / rounds;

  char tmpl[] = "/tmp/bench_connect.XXXXXX";
  if (!mkdtemp(tmpl)) Die("mkdtemp failed");
  const std::string dir = tmpl;
  const std::string quiet = " >>" + dir + "/setup.log 2>&1";
  if (system(("cd " + dir + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
              "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
              "-addext basicConstraints=critical,CA:TRUE -keyout key.pem -out cert.pem" + quiet)
                 .c_str()) != 0)
    Die("openssl failed; see " + dir + "/setup.log");
  const std::string script = std::string(ZEL_SOURCE_DIR) + "/scripts/local-server";
  if (system((script + " start " + dir + "/server -- --ssl-cert=" + dir + "/cert.pem --ssl-key=" +
              dir + "/key.pem --max-connections=500" + quiet)
                 .c_str()) != 0)
    Die("the server did not start; see " + dir + "/setup.log");
  Target t{0, "", dir + "/cert.pem"};
  std::ifstream env(dir + "/server/server.env");
  for (std::string line; std::getline(env, line);) {
    if (line.rfind("ZEL_TEST_PORT=", 0) == 0) t.port = static_cast<unsigned>(atoi(line.c_str() + 14));
    if (line.rfind("ZEL_TEST_PASSWORD=", 0) == 0) t.password = line.substr(18);
  }

  SQLDriver *drv = bench::LoadDriver(ZEL_DRIVER_LIBRARY);
  if (!drv) Die("the driver did not load");

  // One warm-up cycle a way: the pools hold their first session, the library its TLS context.
  for (const Way &w : kWays) Cycle(drv, t, w);
  std::vector<double> perCycleUs[kWayCount];
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < kWayCount; ++k) {
      size_t i = (k + static_cast<size_t>(r)) % kWayCount;
      auto start = Clock::now();
      for (int n = 0; n < perRound; ++n) Cycle(drv, t, kWays[i]);
      double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      perCycleUs[i].push_back(us / perRound);
    }
  }
  printf("connect, SELECT 1, disconnect: %d cycles a way in %d interleaved rounds\n",
         perRound * rounds, rounds);
  printf("  %-18s %14s\n", "way", "median us/cycle");
  double med[kWayCount];
  for (size_t i = 0; i < kWayCount; ++i) {
    med[i] = Median(perCycleUs[i]);
    printf("  %-18s %14.1f\n", kWays[i].name, med[i]);
  }
  printf("  pooled speed-up, plain: %.1fx\n", med[0] / med[1]);
  printf("  pooled speed-up, TLS:   %.1fx\n", med[2] / med[3]);
  drv->Release();
  system((script + " stop " + dir + "/server" + quiet).c_str());
  system(("rm -rf " + dir).c_str());
  return 0;
}
