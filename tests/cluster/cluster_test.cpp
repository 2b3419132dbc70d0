// Host lists and a real Galera cluster through the flat interface: failover past closed ports
// and a stopped node, the message when no host answers, ClusterNodeState against a desynced
// node, the cluster's errors at commit and on a node that rejects queries,
// and LoadBalance spreading connects. The cluster comes from scripts/local-cluster (fixture
// zelcluster); the tests take it one at a time, as some stop or desync a node.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flatenv.h"

namespace flattest {
namespace {

// The running cluster, from the file the fixture writes.
struct Cluster {
  std::string user, password, database;
  std::vector<unsigned> ports;  // node I is ports[I - 1]
};

const Cluster& TheCluster() {
  static const Cluster cluster = [] {
    Cluster c;
    const char* file = std::getenv("ZEL_TEST_CLUSTER_FILE");
    std::ifstream in(file ? file : "");
    std::map<std::string, std::string> env;
    for (std::string line; std::getline(in, line);) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    c.user = env["ZEL_TEST_USER"];
    c.password = env["ZEL_TEST_PASSWORD"];
    c.database = env["ZEL_TEST_DATABASE"];
    int nodes = std::atoi(env["ZEL_TEST_NODES"].c_str());
    for (int i = 1; i <= nodes; ++i)
      c.ports.push_back(static_cast<unsigned>(
          std::atoi(env["ZEL_TEST_NODE" + std::to_string(i) + "_PORT"].c_str())));
    return c;
  }();
  return cluster;
}

std::string Node(int i) { return "127.0.0.1:" + std::to_string(TheCluster().ports.at(i - 1)); }

// A loopback port nothing listens on: the system's pick, released again.
unsigned ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  unsigned port = 1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// Runs "scripts/local-cluster COMMAND DIR NODE" on the cluster's folder; true when it succeeded.
bool ClusterScript(const char* command, int node) {
  const char* file = std::getenv("ZEL_TEST_CLUSTER_FILE");
  std::string dir = file ? file : "";
  dir = dir.substr(0, dir.rfind('/'));
  std::string line = std::string(ZEL_LOCAL_CLUSTER) + " " + command + " '" + dir + "' " +
                     std::to_string(node) + " >/dev/null";
  return std::system(line.c_str()) == 0;
}

// Runs on leaving the scope, so a failed check still puts the cluster back.
struct Restore {
  std::function<void()> f;
  ~Restore() { f(); }
};

// A driver, one connection, and what its connect asks for.
class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(3u, TheCluster().ports.size()) << "no cluster file";
    ASSERT_EQ(0, LoadDriver(driver));
  }

  // A fresh connection to host (a list), with the connection-string text settings.
  ZELResult Connect(Handle& connection, const std::string& host,
                    const std::string& settings = "", TraceLog* log = nullptr,
                    const std::string& port = "") {
    EXPECT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
    if (log) {
      EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, log, TraceLog::Callback));
    }
    const Cluster& c = TheCluster();
    Props p{{"Host", host},          {"Database", c.database},
            {"User_Name", c.user},   {"Password", c.password},
            {"ConnectTimeout", "5"}, {"Port", port.empty() ? "1" : port}};
    if (!settings.empty()) p.Set("ConnectionString", settings);
    return F().ZELConnection_Connect(connection, p.Count(), p.Names(), p.Values());
  }

  static std::string ConnectedHost(void* connection) {
    return VendorText(connection, "ConnectedHost");
  }

  // The first value of sql on node i, read on a fresh connection that waits for every write
  // the cluster has committed so far.
  std::string ReadOn(int i, const std::string& sql) {
    Handle reader;
    EXPECT_EQ(0, Connect(reader, Node(i)));
    Query(reader, "SET SESSION wsrep_sync_wait = 1");
    return Query(reader, sql);
  }

  // Runs sql; the first value of its first row, or "<none>"; rc receives the result.
  static std::string Query(void* connection, const std::string& sql, ZELResult* rc = nullptr,
                           std::string* message = nullptr) {
    Handle command, reader;
    Wide kind("Zel.SQL"), text(sql);
    EXPECT_EQ(0, F().ZELConnection_CreateCommand(connection, kind.W(), command.Out()));
    ZELResult r = F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out());
    if (rc) {
      *rc = r;
    } else {
      EXPECT_EQ(0, r) << sql << ": " << Message(command, r);
    }
    if (r != 0 && message) *message = Message(command, r);
    if (r != 0 || reader.h == nullptr) return "<none>";
    if (F().ZELReader_Next(reader) != 0) return "<none>";
    return ValueText(reader, 0);
  }

  Handle driver;
};

TEST_F(ClusterTest, ClosedHostsAreSkippedInOrder) {
  const std::string closed = std::to_string(ClosedPort());
  const std::string port2 = std::to_string(TheCluster().ports[1]);
  struct Case {
    std::string hosts, port;
    std::string reached;
  } cases[] = {
      {"127.0.0.1:" + closed + "," + Node(2), "", Node(2)},
      {"[::1]:" + closed + ", " + Node(2) + "," + Node(3), "", Node(2)},
      // A host without a port of its own takes the connection's.
      {"127.0.0.1:" + closed + ",127.0.0.1", port2, Node(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts);
    TraceLog log;  // outlives the connection, whose close it hears
    Handle connection;
    ASSERT_EQ(0, Connect(connection, c.hosts, "", &log, c.port));
    EXPECT_EQ(c.reached, ConnectedHost(connection));
    EXPECT_TRUE(log.Has("MySQL - connected to " + c.reached));
    EXPECT_EQ(c.reached.substr(c.reached.rfind(':') + 1), Query(connection, "SELECT @@port"));
  }
  // One host alone reports itself too, without the list's trace message.
  TraceLog log;
  Handle single;
  ASSERT_EQ(0, Connect(single, "127.0.0.1", "", &log, port2));
  EXPECT_EQ(Node(2), ConnectedHost(single));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_init", "MySQL - mysql_real_connect"}),
            log.Texts());
}

TEST_F(ClusterTest, WhenNoHostAnswersTheMessageNamesEach) {
  const std::string a = std::to_string(ClosedPort()), b = std::to_string(ClosedPort());
  Handle connection;
  ZELResult rc = Connect(connection, "127.0.0.1:" + a + ",[::1]:" + b + ",127.0.0.1:" + b);
  ASSERT_EQ(ZEL_ERR_CONNECTFAILED, rc);
  std::string message = Message(connection, rc);
  SCOPED_TRACE(message);
  EXPECT_EQ(0u, message.find("Unable to connect to any of 3 hosts: 127.0.0.1:" + a + ": "));
  size_t second = message.find("; [::1]:" + b + ": ");
  size_t third = message.find("; 127.0.0.1:" + b + ": ");
  EXPECT_NE(std::string::npos, second);
  EXPECT_NE(std::string::npos, message.find("'::1'")) << "the library got the bare address";
  EXPECT_NE(std::string::npos, third);
  EXPECT_LT(second, third);
  EXPECT_EQ("", ConnectedHost(connection));

  // A list the driver cannot read is refused before any attempt.
  Handle bad;
  rc = Connect(bad, Node(1) + ",," + Node(2));
  ASSERT_EQ(ZEL_ERR_INVALIDPARAM, rc);
  EXPECT_EQ("Host list: entry 2 is empty", Message(bad, rc));
}

TEST_F(ClusterTest, AStoppedNodeIsPassedAndItsPeersShareTheWrites) {
  {
    Handle setup;
    ASSERT_EQ(0, Connect(setup, Node(1)));
    Query(setup, "CREATE TABLE IF NOT EXISTS failover (id INT PRIMARY KEY, v VARCHAR(20))");
    Query(setup, "DELETE FROM failover");
  }
  ASSERT_TRUE(ClusterScript("stop-node", 1));
  Restore restart{[] { EXPECT_TRUE(ClusterScript("start-node", 1)); }};

  const std::string list = Node(1) + "," + Node(2) + "," + Node(3);
  Handle writer;
  ASSERT_EQ(0, Connect(writer, list));
  EXPECT_EQ(Node(2), ConnectedHost(writer));
  Query(writer, "INSERT INTO failover VALUES (1, 'after the stop')");

  EXPECT_EQ("after the stop", ReadOn(3, "SELECT v FROM failover WHERE id = 1"));
}

TEST_F(ClusterTest, ClusterNodeStatePassesADesyncedNode) {
  Handle admin;
  ASSERT_EQ(0, Connect(admin, Node(1)));
  Query(admin, "SET GLOBAL wsrep_desync = ON");
  Restore resync{[&] { Query(admin, "SET GLOBAL wsrep_desync = OFF"); }};
  ASSERT_EQ("Donor/Desynced",
            Query(admin, "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                         "WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT'"));

  const std::string list = Node(1) + "," + Node(2);
  struct Case {
    const char* settings;
    std::string reached;
  } cases[] = {
      {"", Node(1)},
      {"ClusterNodeState=Synced", Node(2)},
      {"ClusterNodeState=Synced;Donor", Node(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TraceLog log;  // outlives the connection, whose close it hears
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, c.settings, &log));
    EXPECT_EQ(c.reached, ConnectedHost(connection));
    EXPECT_TRUE(log.Has("MySQL - connected to " + c.reached));
  }

  // Only desynced nodes: every one is named with its state.
  Handle none;
  ZELResult rc = Connect(none, Node(1), "ClusterNodeState=Synced");
  ASSERT_EQ(ZEL_ERR_CONNECTFAILED, rc);
  EXPECT_EQ("Unable to connect to " + Node(1) +
                ": node state Donor/Desynced is not allowed by ClusterNodeState",
            Message(none, rc));
}

TEST_F(ClusterTest, ConflictingCommitsGive1213AndTheWinnerIsEverywhere) {
  Handle a, b;
  ASSERT_EQ(0, Connect(a, Node(1)));
  ASSERT_EQ(0, Connect(b, Node(2)));
  Query(a, "CREATE TABLE IF NOT EXISTS conflict (id INT PRIMARY KEY, v INT)");
  Query(a, "REPLACE INTO conflict VALUES (1, 0)");
  Query(b, "SET SESSION wsrep_sync_wait = 1");
  ASSERT_EQ("0", Query(b, "SELECT v FROM conflict WHERE id = 1"));

  ZELTransactionHandle ta = nullptr, tb = nullptr;
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(a, &ta, 0));
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(b, &tb, 0));
  Query(a, "UPDATE conflict SET v = 1 WHERE id = 1");
  Query(b, "UPDATE conflict SET v = 2 WHERE id = 1");
  ASSERT_EQ(0, F().ZELConnection_Commit(a, ta));
  ZELResult rc = F().ZELConnection_Commit(b, tb);
  ASSERT_NE(0, rc);
  std::string message = Message(b, rc);
  EXPECT_EQ(0u, message.find("Error 1213: ")) << message;
  EXPECT_NE(std::string::npos, message.find("Deadlock")) << "the server's text follows";
  // The failed transaction is rolled back and the connection goes on.
  EXPECT_EQ(0, F().ZELConnection_Rollback(b, tb));
  EXPECT_EQ("1", Query(b, "SELECT @@autocommit"));

  for (int node = 1; node <= 3; ++node)
    EXPECT_EQ("1", ReadOn(node, "SELECT v FROM conflict WHERE id = 1")) << Node(node);
}

TEST_F(ClusterTest, ANodeRejectingQueriesGives1047) {
  Handle connection;
  ASSERT_EQ(0, Connect(connection, Node(3)));
  Query(connection, "CREATE TABLE IF NOT EXISTS rejected (id INT PRIMARY KEY)");
  ZELTransactionHandle t = nullptr;
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(connection, &t, 0));
  Query(connection, "SET GLOBAL wsrep_reject_queries = ALL");
  Restore accept{[&] { Query(connection, "SET GLOBAL wsrep_reject_queries = NONE"); }};
  ZELResult rc = 0;
  std::string message;
  Query(connection, "SELECT COUNT(*) FROM rejected", &rc, &message);
  ASSERT_NE(0, rc);
  EXPECT_EQ("Error 1047: WSREP has not yet prepared node for application use", message);
  // The server refuses a rollback as well until the node takes queries again; then the same
  // connection ends its transaction and goes on.
  Query(connection, "SET GLOBAL wsrep_reject_queries = NONE");
  EXPECT_EQ(0, F().ZELConnection_Rollback(connection, t));
  EXPECT_EQ("0", Query(connection, "SELECT COUNT(*) FROM rejected"));
}

TEST_F(ClusterTest, LoadBalanceSpreadsConnectsOverEveryNode) {
  const std::string list = Node(1) + "," + Node(2) + "," + Node(3);
  std::map<std::string, int> reached;
  for (int i = 0; i < 60; ++i) {
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, "LoadBalance=1"));
    ++reached[ConnectedHost(connection)];
  }
  EXPECT_EQ(3u, reached.size());
  for (int node = 1; node <= 3; ++node) EXPECT_GT(reached[Node(node)], 0) << Node(node);

  // Without the setting the first host is always taken.
  for (int i = 0; i < 5; ++i) {
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, "LoadBalance=0"));
    EXPECT_EQ(Node(1), ConnectedHost(connection));
  }
}

}  // namespace
}  // namespace flattest
