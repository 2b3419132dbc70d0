// Pooled sessions on a real server: what a reused session keeps and drops, the pool's bounds
// under many threads, a server restart under the pool, its limits and statistics, and logins
// through the authentication plugins (ed25519, PAM) with the cleartext rule.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libgen.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "poolenv.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
// Without the valgrind header the macro is a constant 0, so the thread test runs with its full
// counts.
#define RUNNING_ON_VALGRIND 0
#endif

namespace pooltest {
namespace {

// Has compares whole texts, so this must match the driver's trace message to the letter.
const std::string kReused = "MySQL - session reused from the pool";

bool Has(const std::vector<std::string> &texts, const std::string &text) {
  for (const std::string &t : texts)
    if (t == text) return true;
  return false;
}

// The test accounts share this one password, so a case with another user differs in the user name
// alone.
std::string Pw() { return Server().password; }

// The first user leaves many kinds of session state behind and disconnects. The second connects
// with the same user, password and settings, must get the same server thread, and must find that
// state gone while the init commands have run again.
TEST(Pool, ReusedSessionKeepsNothingOfItsLastUser) {
  ASSERT_NE(Server().port, 0u);
  const std::string table = objenv::Unique("pool_tx");
  // InnoDB, because the rollback check needs a transactional table; another engine could keep the
  // inserted row.
  ASSERT_EQ(Admin("CREATE TABLE IF NOT EXISTS zeltest." + table + " (i INT) ENGINE=InnoDB"), "");
  // The option file's init-command runs after InitCommand, at login and at each reuse.
  const std::string optionFile = Server().dir + "/init.cnf";
  // The value depends on @init, so it shows the order of the two commands. After InitCommand has
  // set 7 it gives the 8 expected below; a leftover @init of 8 would give 9, and an unset one
  // NULL.
  std::ofstream(optionFile) << "[client]\ninit-command=SET @fromfile=@init+1\n";
  const std::string settings =
      "Pooling=1,MaxPoolSize=1,InitCommand=\"SET @init=7\",OptionFile=" + optionFile;
  std::string threadId;
  {
    Session first;
    ASSERT_EQ(first.Open("zelpool", Pw(), settings), 0) << first.Error();
    threadId = first.Value("SELECT CONNECTION_ID()");
    // START TRANSACTION comes last so that the INSERT after the loop is still uncommitted when the
    // session is handed back.
    for (const char *sql :
         {"SET @leak = 1", "SET @init = 8", "SET @fromfile = 0", "CREATE TEMPORARY TABLE leak_tmp (i INT)",
          "SET SESSION sql_mode = 'ANSI_QUOTES'", "PREPARE leak_stmt FROM 'SELECT 1'",
          "SET NAMES utf8mb4", "START TRANSACTION"}) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(first.Value(sql), "");
    }
    EXPECT_EQ(first.Value("INSERT INTO " + table + " VALUES (1)"), "");
    EXPECT_EQ(first.p->disconnect(), 0);
  }
  Session second;
  objenv::TraceLog log;
  ASSERT_EQ(second.p == nullptr, true);
  // The connection object is made before Open so that the trace is already installed when the
  // session is taken from the pool.
  ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&second.p), 0);
  log.Install(second.p);
  ASSERT_EQ(second.Open("zelpool", Pw(), settings), 0) << second.Error();
  EXPECT_TRUE(Has(log.texts, kReused));
  // Without the same thread id the checks below would prove nothing, since a fresh session has
  // none of the first user's state either.
  EXPECT_EQ(second.Value("SELECT CONNECTION_ID()"), threadId) << "not the same session";
  struct Check {
    const char *what;
    std::string sql;
    // This is the text Value returns: NULL for a null, and for a failing statement "ERROR: " with
    // the server's message. The temporary table and the prepared statement are expected to fail
    // this way.
    std::string expected;
  } checks[] = {
      {"user variable", "SELECT @leak", "NULL"},
      {"InitCommand run again", "SELECT @init", "7"},
      {"the option file's init-command run again", "SELECT @fromfile", "8"},
      {"temporary table", "SELECT COUNT(*) FROM leak_tmp",
       "ERROR: Table 'zeltest.leak_tmp' doesn't exist"},
      {"session sql_mode", "SELECT @@SESSION.sql_mode = @@GLOBAL.sql_mode", "1"},
      {"prepared statement", "EXECUTE leak_stmt",
       "ERROR: Unknown prepared statement handler (leak_stmt) given to EXECUTE"},
      {"open transaction rolled back", "SELECT COUNT(*) FROM " + table, "0"},
      {"autocommit", "SELECT @@autocommit", "1"},
      {"character set", "SELECT @@character_set_client", "latin1"},
  };
  // The sql_mode check compares the session with the global value, so the table needs no knowledge
  // of the modes the server is configured with.
  for (const Check &c : checks) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(second.Value(c.sql), c.expected);
  }
  // The library's own idea of the character set went back too (it escapes by it).
  EXPECT_STREQ(objenv::Client::Get().character_set_name(second.Handle()), "latin1");
  second.p->disconnect();
  Admin("DROP TABLE zeltest." + table);
}

// One session is left idle, then each case changes one part of the connect and must not be given
// it. The last open repeats the first exactly and must get the old thread id, which also shows
// that no case used up or closed the idle session.
TEST(Pool, EverythingThatShapesASessionKeysThePool) {
  ASSERT_NE(Server().port, 0u);
  const std::string settings = "Pooling=1,MaxPoolSize=2";
  std::string threadId;
  {
    // Leaving the scope hands the session back without an explicit disconnect; the last open of
    // the test relies on finding it idle.
    Session s;
    ASSERT_EQ(s.Open("zelpool", Pw(), settings), 0) << s.Error();
    threadId = s.Value("SELECT CONNECTION_ID()");
  }
  struct Case {
    const char *what;
    std::string user, password, settings, charset;
    SQLResult rc;
  } cases[] = {
      {"wrong password", "zelpool", Pw() + "x", settings, "", 12},
      {"another user", "zeled", Pw(), settings, "", 0},
      {"another setting", "zelpool", Pw(), settings + ",ReadTimeout=30", "", 0},
      {"another character set", "zelpool", Pw(), settings, "utf8mb4", 0},
  };
  // The wrong password has to reach 12 although a matching session is idle: a pool keyed without
  // the password would hand that one out and return 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    EXPECT_EQ(s.Open(c.user, c.password, c.settings, c.charset), c.rc) << s.Error();
    if (c.rc == 0) {
      EXPECT_NE(s.Value("SELECT CONNECTION_ID()"), threadId);
    }
  }
  Session same;
  ASSERT_EQ(same.Open("zelpool", Pw(), settings), 0) << same.Error();
  EXPECT_EQ(same.Value("SELECT CONNECTION_ID()"), threadId);
}

// Runs the same steps once with no pooling setting and once with Pooling=0. Equal traces show that
// pooling is off by default and that turning it off explicitly adds no calls.
TEST(Pool, PoolingOffOpensAndClosesEachTime) {
  ASSERT_NE(Server().port, 0u);
  std::vector<std::string> traces[2];
  std::string ids[2];
  for (int i = 0; i < 2; ++i) {
    Session s;
    ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&s.p), 0);
    objenv::TraceLog log;
    log.Install(s.p);
    ASSERT_EQ(s.Open("zelpool", Pw(), i == 0 ? "" : "Pooling=0"), 0) << s.Error();
    ids[i] = s.Value("SELECT CONNECTION_ID()");
    EXPECT_EQ(s.VendorProperty("PoolStatistics"), "");
    s.p->disconnect();
    // Taken after the disconnect, so that the closing call is part of the trace.
    traces[i] = log.texts;
    // log is declared after s and so destroyed before it; removing it keeps the connection's own
    // teardown from tracing into a dead object.
    log.Remove(s.p);
  }
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_EQ(traces[1].front(), objenv::trace::kInit);
  EXPECT_EQ(traces[1].back(), objenv::trace::kClose);
  EXPECT_NE(ids[0], ids[1]);
  // Both sessions are gone from the server.
  EXPECT_EQ(Admin("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + ids[0] +
                  "," + ids[1] + ")"),
            "0");
}

// Two sessions fill the pool, a third connect has to queue on another thread, and the counters are
// read through a connection that stays open throughout.
TEST(Pool, StatisticsCountOpenIdleAndWaiting) {
  ASSERT_NE(Server().port, 0u);
  const std::string settings = "Pooling=1,MaxPoolSize=2,ConnectionIdleTimeout=600";
  Session a, b;
  ASSERT_EQ(a.Open("zelpool", Pw(), settings), 0) << a.Error();
  EXPECT_EQ(a.VendorProperty("PoolStatistics"), "Open=1;Idle=0;Waiting=0");
  ASSERT_EQ(b.Open("zelpool", Pw(), settings), 0) << b.Error();
  EXPECT_EQ(a.VendorProperty("PoolStatistics"), "Open=2;Idle=0;Waiting=0");
  // A third connect waits for one of the two.
  std::atomic<SQLResult> rc{-1};
  Session c;
  // Created here and not in the thread, so that c.p is set before two threads work with c.
  ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&c.p), 0);
  std::thread waiter([&] { rc = c.Open("zelpool", Pw(), settings); });
  std::string seen;
  // The waiter reaches the queue at its own pace, so the statistics are polled up to 200 times, 10
  // ms apart, about 2 seconds. Both sessions stay in use meanwhile, so the waiter cannot be served
  // early.
  for (int i = 0; i < 200 && seen != "Open=2;Idle=0;Waiting=1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = a.VendorProperty("PoolStatistics");
  }
  EXPECT_EQ(seen, "Open=2;Idle=0;Waiting=1");
  // Giving b's session back is what ends the wait. Without it the join below would last until the
  // waiter's connect gave up.
  b.p->disconnect();
  waiter.join();
  EXPECT_EQ(rc.load(), 0) << c.Error();
  c.p->disconnect();
  // Kept after disconnect: the pool the connection last used.
  EXPECT_EQ(c.VendorProperty("PoolStatistics"), "Open=2;Idle=1;Waiting=0");
}

TEST(Pool, FullPoolFailsAfterTheConnectTimeout) {
  ASSERT_NE(Server().port, 0u);
  const std::string settings = "Pooling=1,MaxPoolSize=1,ConnectionLifetime=3600";
  // The connect time-out is part of the key, as every property is.
  Session holder, late;
  // Both connections get the one-second time-out though only late needs it. If they differed, late
  // would have a pool of its own and would connect at once.
  for (Session *s : {&holder, &late}) {
    ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&s->p), 0);
    ASSERT_EQ(s->p->setOption(eConnTimeOut, 1), 0);
  }
  ASSERT_EQ(holder.Open("zelpool", Pw(), settings), 0) << holder.Error();
  EXPECT_EQ(late.Open("zelpool", Pw(), settings), 12);
  EXPECT_EQ(late.Error(),
            "Pooling: all 1 sessions of the pool (MaxPoolSize) stayed in use for 1 seconds");
  holder.p->disconnect();
  // The failed connect must leave the object usable: late itself, not a new connection, succeeds
  // once the only session is free.
  EXPECT_EQ(late.Open("zelpool", Pw(), settings), 0) << late.Error();
  EXPECT_EQ(late.Value("SELECT 1"), "1");
}

// Leaves one session in a pool with a lifetime limit and one in a pool with an idle limit, waits
// past both, and then checks the client side by a new thread id and the server side by the process
// list.
TEST(Pool, LifetimeAndIdleTimeoutCloseSessions) {
  ASSERT_NE(Server().port, 0u);
  std::string lived, idled;
  {
    Session s;
    ASSERT_EQ(s.Open("zelpool", Pw(), "Pooling=1,ConnectionLifetime=1"), 0) << s.Error();
    lived = s.Value("SELECT CONNECTION_ID()");
    // The different settings put this session in a second pool, so each limit is tested by itself.
    Session t;
    ASSERT_EQ(t.Open("zelpool", Pw(), "Pooling=1,ConnectionIdleTimeout=1"), 0) << t.Error();
    idled = t.Value("SELECT CONNECTION_ID()");
  }
  // 2.1 seconds is past both limits of 1, even if ages are counted in whole seconds and must
  // exceed the limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  Session again;
  ASSERT_EQ(again.Open("zelpool", Pw(), "Pooling=1,ConnectionLifetime=1"), 0) << again.Error();
  EXPECT_NE(again.Value("SELECT CONNECTION_ID()"), lived);
  // Closed lazily: the connect above looked at every pool.
  const std::string alive = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" +
                            lived + "," + idled + ")";
  std::string n;
  // The server removes a closed connection from its process list with some delay, so the count is
  // polled up to 100 times before it is judged.
  for (int i = 0; i < 100 && n != "0"; ++i) {
    n = Admin(alive);
    if (n != "0") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(n, "0");
}

TEST(Pool, RestartedServerLeavesNoBrokenSessions) {
  ASSERT_NE(Server().port, 0u);
  const std::string settings = "Pooling=1,MaxPoolSize=4";
  {
    // Four sessions open at the same time make four pool entries; opened one after another they
    // could share a single one. The restart cuts all four, and each of the eight connects below
    // must still yield a working session.
    Session s[4];
    for (Session &x : s) ASSERT_EQ(x.Open("zelpool", Pw(), settings), 0) << x.Error();
  }
  ASSERT_TRUE(RestartServer());
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    Session s;
    ASSERT_EQ(s.Open("zelpool", Pw(), settings), 0) << s.Error();
    EXPECT_EQ(s.Value("SELECT 1"), "1");
    EXPECT_EQ(s.Run("SELECT 2"), 0);
  }
  // Also when the server goes under a session that is in use.
  Session held;
  ASSERT_EQ(held.Open("zelpool", Pw(), settings), 0) << held.Error();
  ASSERT_TRUE(RestartServer());
  EXPECT_NE(held.Run("SELECT 1"), 0);
  // held goes back with its server connection already gone, and the next connect with the same
  // settings must still succeed.
  held.p->disconnect();
  Session after;
  ASSERT_EQ(after.Open("zelpool", Pw(), settings), 0) << after.Error();
  EXPECT_EQ(after.Value("SELECT 1"), "1");
}

// Many threads connect, query and disconnect through one pool while a monitor counts the account's
// sessions on the server. The limit is therefore checked from outside as well as by the pool's own
// statistics.
TEST(Pool, ManyThreadsNeverExceedMaxPoolSize) {
  ASSERT_NE(Server().port, 0u);
  // Under valgrind every thread runs in turn, so fewer cycles: the bounds are the same.
  const int kThreads = RUNNING_ON_VALGRIND ? 8 : 64;
  // 64 threads with 500 cycles make 32000 connects over at most 8 sessions; under valgrind it is 8
  // times 20, or 160.
  const int kCycles = RUNNING_ON_VALGRIND ? 20 : 500;
  // zelload may have 8 sessions: the server refuses a ninth, which would count as an error.
  const std::string settings = "Pooling=1,MaxPoolSize=8";
  std::atomic<int> errors{0}, done{0};
  std::atomic<bool> stop{false};
  std::atomic<int> most{0};
  std::thread monitor([&] {
    // The bound on the rounds ends the monitor even if stop is never set; at 5 ms each, 100000
    // rounds last at least 500 seconds.
    for (int i = 0; i < 100000 && !stop; ++i) {
      int n = ServerSessions("zelload");
      // Only this thread writes most, so no larger value can slip in between the comparison and
      // the assignment.
      if (n > most) most = n;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::thread> threads;
  std::string firstError;
  std::mutex errorLock;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kCycles; ++i) {
        Session s;
        SQLResult rc = s.Open("zelload", Pw(), settings);
        if (rc == 0) rc = s.Run("SELECT 1");
        if (rc != 0) {
          ++errors;
          // The counter is atomic but the string is not, so the lock guards both the test for
          // empty and the write. Only the first failure is kept, for the message of the final
          // check.
          std::lock_guard<std::mutex> guard(errorLock);
          if (firstError.empty()) firstError = std::to_string(rc) + ": " + s.Error();
        }
        // p starts out null, and a failed Open need not have set it.
        if (s.p) s.p->disconnect();
        ++done;
      }
    });
  for (std::thread &t : threads) t.join();
  // Set only after the workers are joined, so that the monitor samples during the whole load, and
  // before its own join, which would otherwise wait for the remaining rounds.
  stop = true;
  monitor.join();
  EXPECT_EQ(done.load(), kThreads * kCycles);
  EXPECT_EQ(errors.load(), 0) << firstError;
  EXPECT_LE(most.load(), 8);
  // At least one session must have been seen; a monitor that only ever read 0 would satisfy the
  // upper bound without testing it.
  EXPECT_GE(most.load(), 1);
  Session s;
  ASSERT_EQ(s.Open("zelload", Pw(), settings), 0) << s.Error();
  std::string stats = s.VendorProperty("PoolStatistics");
  // Skips the five characters of "Open=", and atoi stops at the semicolon:
  // "Open=8;Idle=7;Waiting=0" gives 8.
  EXPECT_LE(std::atoi(stats.c_str() + 5), 8) << stats;
}

// Loads a private copy of the driver, leaves two sessions idle in it, and unloads it. The server's
// process list, read over a separate connection, tells whether the sessions were closed.
TEST(Pool, UnloadingTheDriverClosesIdleSessions) {
  ASSERT_NE(Server().port, 0u);
  // A copy of its own, so that dlclose really unloads it (the shared one stays loaded).
  const std::string copy = Server().dir + "/libzelmysql-unload.so";
  ASSERT_EQ(std::system(("cp " + zeltest::driverLibrary() + " " + copy).c_str()), 0);
  void *lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
  ASSERT_NE(entry, nullptr);
  std::string client = zeltest::clientLibrary();
  SQLDriver *drv = nullptr;
  char version[] = "3.0";
  ASSERT_EQ(entry(&client[0], nullptr, &drv), 0);
  ASSERT_EQ(drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version)), 0);
  std::string ids;
  // The two connection strings make two pools, so the unload has more than one pool to empty.
  for (int i = 0; i < 2; ++i) {
    SQLConnection *c = nullptr;
    ASSERT_EQ(drv->getSQLConnection(&c), 0);
    objenv::Wide host("127.0.0.1"), port(std::to_string(Server().port)),
        text(i == 0 ? "Pooling=1" : "Pooling=1,MaxPoolSize=5"), user("zelpool"), pw(Pw()),
        db("zeltest");
    c->setOption(eConnHostName, host.L());
    c->setOption(eConnServerPort, port.L());
    c->setOption(eConnConnectionString, text.L());
    ASSERT_EQ(c->connect(db.W(), user.W(), pw.W()), 0);
    LONGP handle = 0;
    short len = 0;
    ASSERT_EQ(c->getOption(eConnNativeHandle, &handle, sizeof handle, &len), 0);
    // The id is read through the native handle while the connection is open, since after
    // disconnect the session belongs to the pool.
    ids += (ids.empty() ? "" : ",") +
           std::to_string(objenv::Client::Get().thread_id(reinterpret_cast<MYSQL *>(handle)));
    c->disconnect();
    c->Release();
  }
  const std::string alive =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + ids + ")";
  // Both sessions must still exist here, or the 0 at the end would say nothing about unloading.
  EXPECT_EQ(Admin(alive), "2") << "both idle in their pools";
  // Released while the library is still mapped; after dlclose the code of Release would be gone.
  drv->Release();
  EXPECT_EQ(dlclose(lib), 0);
  std::string n;
  for (int i = 0; i < 100 && n != "0"; ++i) {
    n = Admin(alive);
    if (n != "0") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(n, "0");
  unlink(copy.c_str());
}

// Leaves a session idle, then asks for a driver on a copy of the client library. The bind must
// succeed and the idle session must be gone from the server, after which the usual library is
// bound again.
TEST(Pool, BindingAnotherClientLibraryClosesIdleSessions) {
  ASSERT_NE(Server().port, 0u);
  std::string id;
  {
    Session s;
    ASSERT_EQ(s.Open("zelpool", Pw(), "Pooling=1,MaxPoolSize=3"), 0) << s.Error();
    id = s.Value("SELECT CONNECTION_ID()");
  }
  // Another file is another library to the loader, though the same code.
  Dl_info info;
  // dladdr turns the address of a function in the client library into the path of the file it was
  // loaded from, so the copy is made from the library actually in use.
  ASSERT_TRUE(dladdr(reinterpret_cast<void *>(objenv::Client::Get().init), &info));
  const std::string copy = Server().dir + "/libmariadb-copy.so.3";
  ASSERT_EQ(std::system(("cp " + std::string(info.dli_fname) + " " + copy).c_str()), 0);
  SQLDriver *other = nullptr;
  EXPECT_EQ(objenv::NewDriver(copy, &other), 0) << "the idle session kept the old library bound";
  if (other) other->Release();
  EXPECT_EQ(Admin("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id), "0");
  // And back, for the tests after this one.
  SQLDriver *back = nullptr;
  EXPECT_EQ(objenv::NewDriver(zeltest::clientLibrary(), &back), 0);
  if (back) back->Release();
  // Uses the settings of this test's first session, so that its pool has to open a new one on the
  // library just bound again.
  Session s;
  ASSERT_EQ(s.Open("zelpool", Pw(), "Pooling=1,MaxPoolSize=3"), 0) << s.Error();
  EXPECT_EQ(s.Value("SELECT 1"), "1");
}

// ---- Authentication -----------------------------------------------------------------------

// The client library's plugin folder, beside the library itself.
std::string LibraryPluginDir() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void *>(objenv::Client::Get().init), &info) || !info.dli_fname)
    return "";
  std::string path = info.dli_fname;
  // Cuts the file name off at the last slash: "/usr/lib/libmariadb.so.3" gives
  // "/usr/lib/libmariadb3/plugin".
  return path.substr(0, path.rfind('/')) + "/libmariadb3/plugin";
}

TEST(Auth, Ed25519Login) {
  ASSERT_NE(Server().port, 0u);
  struct Case {
    const char *what;
    std::string password, settings;
    SQLResult rc;
  } cases[] = {
      {"plain", Pw(), "", 0},
      {"pooled", Pw(), "Pooling=1", 0},
      {"plugin folder and plugin named", Pw(),
       "PluginDir=" + LibraryPluginDir() + ",DefaultAuth=client_ed25519", 0},
      {"wrong password", Pw() + "x", "", 12},
      {"wrong password, pooled", Pw() + "x", "Pooling=1", 12},
  };
  // The order matters for the pooled cases: the good login leaves a session behind before the
  // wrong password is tried, and that session must not be handed out for it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    EXPECT_EQ(s.Open("zeled", c.password, c.settings), c.rc) << s.Error();
    if (c.rc == 0) {
      EXPECT_EQ(s.Value("SELECT CURRENT_USER()"), "zeled@%");
    }
  }
}

TEST(Auth, PamLoginAndTheCleartextRule) {
  ASSERT_NE(Server().port, 0u);
  // The login needs a PAM service set up for the test, so without one the test is skipped and not
  // failed.
  if (!Server().pam) GTEST_SKIP() << "/etc/pam.d is not writable: no throwaway PAM service";
  const std::string tls = "SslCa=" + Server().tlsCa;
  const std::string refused =
      "AllowCleartextPassword: the server asks for the password in clear text (the "
      "mysql_clear_password or dialog plugin) over an unencrypted connection; encrypt the "
      "connection or set AllowCleartextPassword=1";
  struct Case {
    const char *what;
    std::string password, settings;
    SQLResult rc;
    // Empty means that no text is compared; for the wrong password only the result code is
    // checked.
    std::string message;
  } cases[] = {
      {"unencrypted: refused", Pw(), "", 12, refused},
      {"unencrypted, pooled: refused", Pw(), "Pooling=1", 12, refused},
      {"unencrypted, allowed", Pw(), "AllowCleartextPassword=1", 0, ""},
      {"encrypted", Pw(), tls, 0, ""},
      {"encrypted, pooled", Pw(), tls + ",Pooling=1", 0, ""},
      {"wrong password", Pw() + "x", tls, 12, ""},
  };
  // The same account and password are refused on a plain connection and accepted either with the
  // setting or with TLS, so the cases isolate what lifts the refusal.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    EXPECT_EQ(s.Open("zelpam", c.password, c.settings), c.rc) << s.Error();
    if (c.rc == 0) {
      EXPECT_EQ(s.Value("SELECT CURRENT_USER()"), "zelpam@%");
    }
    if (!c.message.empty()) {
      EXPECT_EQ(s.Error(), c.message);
    }
  }
}

TEST(Auth, CleartextPluginNamedOverPlainIsRefusedBeforeSending) {
  ASSERT_NE(Server().port, 0u);
  Session s;
  ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&s.p), 0);
  objenv::TraceLog log;
  log.Install(s.p);
  // The result is 9, as for a bad setting, and not the 12 of a failed login. The missing
  // real-connect call in the trace shows that the refusal came before any connection was tried.
  EXPECT_EQ(s.Open("zelpool", Pw(), "DefaultAuth=mysql_clear_password"), 9);
  EXPECT_EQ(s.Error(),
            "DefaultAuth: mysql_clear_password sends the password in clear text over an "
            "unencrypted connection; encrypt the connection or set AllowCleartextPassword=1");
  EXPECT_FALSE(Has(log.texts, objenv::trace::kRealConnect));
  log.Remove(s.p);
}

TEST(Pool, BadSettingsAreRefusedBeforeAnythingIsSent) {
  ASSERT_NE(Server().port, 0u);
  struct Case {
    std::string settings;
    std::string message;
  } cases[] = {
      {"Pooling=2", "Pooling: \"2\" is not 0 or 1"},
      {"MaxPoolSize=0", "MaxPoolSize: 0 is not between 1 and 100000"},
      {"MaxPoolSize=many", "MaxPoolSize: \"many\" is not a whole number"},
      {"MinPoolSize=-1", "MinPoolSize: -1 is not between 0 and 100000"},
      {"MaxPoolSize=2,MinPoolSize=3", "MinPoolSize: 3 is more than MaxPoolSize (2)"},
      {"ConnectionIdleTimeout=-5",
       "ConnectionIdleTimeout: -5 is negative; a time-out is 0 or more seconds"},
      {"ConnectionLifetime=soon", "ConnectionLifetime: \"soon\" is not a whole number of seconds"},
      {"AllowCleartextPassword=maybe", "AllowCleartextPassword: \"maybe\" is not 0 or 1"},
      {"PluginDir=/nonexistent/zel",
       "PluginDir: cannot read the folder \"/nonexistent/zel\": No such file or directory"},
      {"ServerPublicKey=/nonexistent/key.pem",
       "ServerPublicKey: cannot read \"/nonexistent/key.pem\": No such file or directory"},
      {"DefaultAuth=no/such", "DefaultAuth: \"no/such\" is not a plugin name (letters, digits "
                              "and _)"},
      {"DefaultAuth=no_such_plugin",
       "DefaultAuth: \"no_such_plugin\" is not a plugin the client library knows; a plugin of "
       "your own needs PluginDir with no_such_plugin.so in it"},
      {"PluginDir=/tmp,DefaultAuth=client_ed25519", "DefaultAuth: PluginDir has no client_ed25519.so"},
  };
  // Only the first row names Pooling, so the pool's limits must be checked even when pooling is
  // off.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    Session s;
    ASSERT_EQ(objenv::SharedDriver()->getSQLConnection(&s.p), 0);
    objenv::TraceLog log;
    log.Install(s.p);
    EXPECT_EQ(s.Open("zelpool", Pw(), c.settings), 9);
    EXPECT_EQ(s.Error(), c.message);
    // An empty trace means that not even the client library's init call was made. The streamed
    // front() is evaluated only when the check fails, that is, when there is a first text to show.
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
    log.Remove(s.p);
  }
}

// Opens a TLS session, returns it to a pool of one, and takes it again with the same settings.
TEST(Pool, TlsSessionStaysEncryptedWhenReused) {
  ASSERT_NE(Server().port, 0u);
  const std::string settings = "Pooling=1,MaxPoolSize=1,SslCa=" + Server().tlsCa;
  std::string threadId;
  {
    Session s;
    ASSERT_EQ(s.Open("zelpool", Pw(), settings), 0) << s.Error();
    threadId = s.Value("SELECT CONNECTION_ID()");
  }
  Session s;
  ASSERT_EQ(s.Open("zelpool", Pw(), settings), 0) << s.Error();
  // The same id makes sure that the cipher below belongs to the reused session and not to a new
  // handshake.
  EXPECT_EQ(s.Value("SELECT CONNECTION_ID()"), threadId);
  EXPECT_NE(s.Value("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), "");
  std::string cipher = Admin("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                             "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
  (void)cipher;
  // SESSION_STATUS describes the connection that asks, so the query has to run on s itself. The
  // value is empty on an unencrypted connection.
  EXPECT_NE(s.Value("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE "
                    "VARIABLE_NAME = 'SSL_CIPHER'"),
            "");
}

}  // namespace
}  // namespace pooltest
