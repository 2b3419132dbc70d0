// Faults from outside, through the flat interface: a server of the test's own killed by its pid
// during a large read, between statements and inside a transaction, then restarted under the
// same connection; and local peers that send garbage, greet and fall silent, send an oversized
// packet or a malformed row. Each ends with a non-zero code and a message, in bounded time, and
// every object still closes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "flatenv.h"
#include "peer.h"

namespace faulttest {
namespace {

using flattest::F;
using flattest::Handle;
using flattest::Message;
using flattest::Props;
using flattest::Wide;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::map<std::string, std::string> ReadEnv(const std::string &path) {
  std::map<std::string, std::string> env;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

// A throwaway server of one test, in a temporary folder, killed or stopped by its pid.
class OwnServer {
 public:
  ~OwnServer() {
    if (dir_.empty()) return;
    if (frozen_) kill(pid_, SIGCONT);
    Script("stop");
    if (!::testing::Test::HasFailure()) std::system(("rm -rf " + dir_).c_str());
  }
  // Starts it (on port when not 0); false when it would not start.
  bool Start(unsigned port = 0) {
    if (dir_.empty()) {
      char pattern[] = "/tmp/zelfault-XXXXXX";
      if (!mkdtemp(pattern)) return false;
      dir_ = pattern;
    }
    if (!Script("start", port ? std::to_string(port) : "")) return false;
    auto env = ReadEnv(dir_ + "/server.env");
    port_ = static_cast<unsigned>(std::stoul(env["ZEL_TEST_PORT"]));
    password_ = env["ZEL_TEST_PASSWORD"];
    std::ifstream pidFile(dir_ + "/mysqld.pid");
    pidFile >> pid_;
    return pid_ > 0;
  }
  // SIGKILL by pid, then waits (at most 10 s) until the process is gone.
  void Kill() {
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    for (int i = 0; i < 1000 && kill(pid_, 0) == 0; ++i) usleep(10000);
    EXPECT_NE(kill(pid_, 0), 0) << "server still alive";
    unlink((dir_ + "/mysqld.pid").c_str());
  }
  // SIGSTOP or SIGCONT by pid; a frozen server is thawed before it is stopped.
  void Freeze(bool frozen) {
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(kill(pid_, frozen ? SIGSTOP : SIGCONT), 0);
    frozen_ = frozen;
  }
  unsigned port() const { return port_; }
  const std::string &password() const { return password_; }

 private:
  bool Script(const std::string &command, const std::string &arg = "") {
    const std::string line = std::string(ZEL_LOCAL_SERVER) + " " + command + " " + dir_ + " " +
                             arg + " >>" + dir_ + "/script.log 2>&1";
    return std::system(line.c_str()) == 0;
  }
  std::string dir_;
  unsigned port_ = 0;
  std::string password_;
  pid_t pid_ = 0;
  bool frozen_ = false;
};

// Driver, connection and command handles; closed last made, first closed.
struct Client {
  Handle driver, connection, command;
  void Load() {
    Props loader;
    flattest::LoaderProps(loader);
    unsigned short message[256] = {0};
    ASSERT_EQ(0, F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                        driver.Out()));
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  }
  ZELResult Connect(unsigned port, const std::string &password, const std::string &timeout = "5",
                    const std::string &settings = "") {
    Props p{{"Host", "127.0.0.1"}, {"Port", std::to_string(port)}, {"Database", "zeltest"},
            {"User_Name", "zeltest"}, {"Password", password}, {"ConnectTimeout", timeout}};
    if (!settings.empty()) p.Set("ConnectionString", settings);
    return F().ZELConnection_Connect(connection, p.Count(), p.Names(), p.Values());
  }
  void NewCommand() {
    Wide type("Zel.SQL");
    ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), command.Out()));
  }
  ZELResult Run(const std::string &sql, Handle *reader = nullptr) {
    Wide text(sql);
    void *out = nullptr;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command, text.W(), &out);
    if (reader) {
      reader->Close();
      reader->h = out;
    } else if (out) {
      F().ZELBase_Close(out);
    }
    return rc;
  }
  // The first column of the first row as text, or "ERROR <code>: <message>".
  std::string Value(const std::string &sql) {
    Handle reader;
    ZELResult rc = Run(sql, &reader);
    if (rc != 0) return "ERROR " + std::to_string(rc) + ": " + Message(command, rc);
    if (!reader.h || F().ZELReader_Next(reader) != 0) return "no row";
    return flattest::ValueText(reader, 0);
  }
};

// A failure as the issue wants it: a code, and a message saying something.
#define EXPECT_FAILS_WITH_MESSAGE(handle, expr)                         \
  do {                                                                  \
    ZELResult rc_ = (expr);                                             \
    EXPECT_NE(0, rc_) << #expr;                                         \
    if (rc_ != 0) {                                                     \
      EXPECT_NE("", Message(handle, rc_)) << #expr;                     \
    }                                                                   \
  } while (0)

class ServerFault : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start()) << "the test's own server did not start";
    client.Load();
    ASSERT_EQ(0, client.Connect(server.port(), server.password()))
        << Message(client.connection, 12);
    client.NewCommand();
    ASSERT_EQ("1", client.Value("SELECT 1"));
  }
  OwnServer server;
  Client client;
};

TEST_F(ServerFault, KilledDuringALargeRead) {
  // About 10 MB over 5 s: the kill comes while the rows are still being read.
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    server.Kill();
  });
  const auto start = Clock::now();
  Handle reader;
  ZELResult rc = client.Run("SELECT seq, REPEAT('x', 10000), SLEEP(0.005) FROM seq_1_to_1000",
                            &reader);
  killer.join();
  EXPECT_LT(SecondsSince(start), 4.5) << "the read did not end with the server";
  // The rows are stored whole, so the loss shows in the statement itself.
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, reader.h);
  if (rc != 0) {
    EXPECT_NE("", Message(client.command, rc));
  }
  EXPECT_FAILS_WITH_MESSAGE(client.command, client.Run("SELECT 2"));
}

TEST_F(ServerFault, KilledBetweenStatements) {
  server.Kill();
  EXPECT_FAILS_WITH_MESSAGE(client.command, client.Run("SELECT 2"));
  Wide sql("SELECT 3");
  EXPECT_EQ(0, F().ZELCommand_Prepare(client.command, sql.W(), 0)) << "prepare sends nothing";
  void *reader = nullptr;
  EXPECT_FAILS_WITH_MESSAGE(client.command, F().ZELCommand_Execute(client.command, &reader));
  EXPECT_EQ(nullptr, reader);
  ZELTransactionHandle tx = nullptr;
  EXPECT_FAILS_WITH_MESSAGE(client.connection,
                            F().ZELConnection_BeginTransaction(client.connection, &tx, 0));
}

// Commit and rollback both fail; closing the connection frees the transaction record (the leak
// check of the sanitized and valgrind runs sees it).
TEST_F(ServerFault, KilledInsideATransaction) {
  ASSERT_EQ(0, client.Run("CREATE TABLE t (a INT) ENGINE=InnoDB"));
  ZELTransactionHandle tx = nullptr;
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(client.connection, &tx, 0));
  ASSERT_EQ(0, client.Run("INSERT INTO t VALUES (1)"));
  server.Kill();
  EXPECT_FAILS_WITH_MESSAGE(client.connection, F().ZELConnection_Commit(client.connection, tx));
  EXPECT_FAILS_WITH_MESSAGE(client.connection, F().ZELConnection_Rollback(client.connection, tx));
}

TEST_F(ServerFault, TheSameConnectionReconnectsAfterARestart) {
  const unsigned port = server.port();
  server.Kill();
  EXPECT_FAILS_WITH_MESSAGE(client.command, client.Run("SELECT 2"));
  ASSERT_TRUE(server.Start(port)) << "no restart on port " << port;
  EXPECT_EQ(0, F().ZELConnection_Disconnect(client.connection));
  ASSERT_EQ(0, client.Connect(port, server.password())) << Message(client.connection, 12);
  // The command made before goes on over the new connection.
  EXPECT_EQ("4", client.Value("SELECT 4"));
}

// A server that stops answering (SIGSTOP) mid-statement: the statement ends with a code within
// the read time-out the connection string sets, not never.
TEST_F(ServerFault, FrozenDuringAQueryEndsWithinTheReadTimeout) {
  Client frozen;
  frozen.Load();
  ASSERT_EQ(0, frozen.Connect(server.port(), server.password(), "5", "ReadTimeout=2"))
      << Message(frozen.connection, 12);
  frozen.NewCommand();
  ASSERT_EQ("1", frozen.Value("SELECT 1"));
  std::thread freezer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Freeze(true);
  });
  const auto start = Clock::now();
  Handle reader;
  ZELResult rc = frozen.Run("SELECT SLEEP(1), seq FROM seq_1_to_3", &reader);
  freezer.join();
  const double seconds = SecondsSince(start);
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, reader.h);
  if (rc != 0) {
    EXPECT_NE("", Message(frozen.command, rc));
  }
  // It ends by the time-out (the server is silent, not gone), and by that one.
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 8) << "the read time-out of 2 s did not end the statement";
  server.Freeze(false);
}

// ---- Peers that are no good server --------------------------------------------------------

struct PeerCase {
  const char *name;
  PeerScenario scenario;
  bool connects;  // the login succeeds and the fault comes with the first statement
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << c.name; }

class PeerFault : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerFault, EndsWithACodeAndAMessage) {
  const PeerCase &c = GetParam();
  Peer peer(c.scenario);
  ASSERT_TRUE(peer.ok());
  Client client;
  client.Load();
  const auto start = Clock::now();
  ZELResult rc = client.Connect(peer.port(), "pw", "2");
  if (!c.connects) {
    EXPECT_EQ(ZEL_ERR_CONNECTFAILED, rc);
    EXPECT_NE("", Message(client.connection, rc));
    EXPECT_LT(SecondsSince(start), 10) << "bounded by the 2 s connect time-out";
    return;
  }
  ASSERT_EQ(0, rc) << Message(client.connection, rc);
  client.NewCommand();
  Handle reader;
  rc = client.Run("SELECT 1", &reader);
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, reader.h);
  if (rc != 0) {
    EXPECT_NE("", Message(client.command, rc));
  }
  EXPECT_LT(SecondsSince(start), 10);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerFault,
    ::testing::Values(PeerCase{"Garbage", PeerScenario::kGarbage, false},
                      PeerCase{"GreetingThenNothing", PeerScenario::kGreetingOnly, false},
                      PeerCase{"OversizedPacket", PeerScenario::kOversizedPacket, true},
                      PeerCase{"MalformedRow", PeerScenario::kMalformedRow, true}),
    [](const ::testing::TestParamInfo<PeerCase> &info) { return std::string(info.param.name); });

// Prepared statements against a peer that answers them badly. A malformed binary row is a
// failure (12 and a message), never an empty result; a prepare answer the library could not read
// leaves the connection closed, so nothing later reads the packets it left behind.
struct BinaryCase {
  const char *name;
  PeerScenario scenario;
  const char *settings;
};

void PrintTo(const BinaryCase &c, std::ostream *os) { *os << c.name; }

class BinaryPeerFault : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryPeerFault, FailsWithTwelveAndNeverGoesOnOutOfStep) {
  const BinaryCase &c = GetParam();
  Peer peer(c.scenario);
  ASSERT_TRUE(peer.ok());
  Client client;
  client.Load();
  Props p{{"Host", "127.0.0.1"}, {"Port", std::to_string(peer.port())},
          {"Database", "zeltest"}, {"User_Name", "zeltest"}, {"Password", "pw"},
          {"ConnectTimeout", "2"}, {"PrepareSql", "true"}};
  if (*c.settings) p.Set("ConnectionString", c.settings);
  ASSERT_EQ(0, F().ZELConnection_Connect(client.connection, p.Count(), p.Names(), p.Values()))
      << Message(client.connection, 12);
  client.NewCommand();
  Wide sql("SELECT a FROM t");
  ASSERT_EQ(0, F().ZELCommand_Prepare(client.command, sql.W(), 0));
  Handle reader;
  ZELResult rc = F().ZELCommand_Execute(client.command, reader.Out());
  // Stored, the row is read at the execute; streamed, at the first Next.
  if (rc == 0 && reader.h) rc = F().ZELReader_Next(reader);
  EXPECT_EQ(ZEL_ERR_CONNECTFAILED, rc)
      << "the row or the prepare answer was taken for good: "
      << (rc == 0 && reader.h ? flattest::ValueText(reader, 0) : "");
  if (rc != 0) {
    EXPECT_NE("", Message(reader.h ? reader.h : client.command, rc));
  }
  reader.Close();
  if (c.scenario != PeerScenario::kMalformedPrepare) return;
  // What follows fails with a reason; it never reads the packets left behind as its answer.
  Handle next;
  rc = client.Run("SELECT 2", &next);
  EXPECT_NE(0, rc) << "a statement went on on a connection out of step";
  if (rc != 0) {
    EXPECT_NE("", Message(client.command, rc));
  }
  EXPECT_EQ(nullptr, next.h);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, BinaryPeerFault,
    ::testing::Values(BinaryCase{"MalformedBinaryRowStored", PeerScenario::kMalformedBinaryRow, ""},
                      BinaryCase{"MalformedBinaryRowStreamed", PeerScenario::kMalformedBinaryRow,
                                 "ResultMode=Stream"},
                      BinaryCase{"MalformedPrepare", PeerScenario::kMalformedPrepare, ""}),
    [](const ::testing::TestParamInfo<BinaryCase> &info) { return std::string(info.param.name); });

// A ConnectTimeout that is no count of seconds is the default 20 s, not a wait without end (the
// value once reached the library raw: -1 as 4294967295 s, whose millisecond count overflowed).
TEST(ConnectTimeoutFault, NoNumberMeansTheDefault) {
  Peer peer(PeerScenario::kSilent);
  ASSERT_TRUE(peer.ok());
  const char *const values[] = {"-1", "abc"};
  ZELResult results[2] = {0, 0};
  double seconds[2] = {0, 0};
  Client clients[2];
  for (Client &c : clients) c.Load();
  // Both at once: each waits out the default.
  std::thread waits[2];
  for (int i = 0; i < 2; ++i) {
    waits[i] = std::thread([&, i] {
      const auto start = Clock::now();
      results[i] = clients[i].Connect(peer.port(), "pw", values[i]);
      seconds[i] = SecondsSince(start);
    });
  }
  for (std::thread &t : waits) t.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(values[i]);
    EXPECT_EQ(ZEL_ERR_CONNECTFAILED, results[i]);
    EXPECT_NE("", Message(clients[i].connection, results[i]));
    EXPECT_GT(seconds[i], 15);
    EXPECT_LT(seconds[i], 40);
  }
}

}  // namespace
}  // namespace faulttest
