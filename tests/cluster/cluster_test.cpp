// Host lists and a real Galera cluster through the flat interface: failover past closed ports
// and a stopped node, the message when no host answers, ClusterNodeState against a desynced
// node, the cluster's errors at commit and on a node that rejects queries,
// and LoadBalance spreading connects. The cluster comes from scripts/local-cluster (fixture
// zelcluster); the tests take it one at a time, as some stop or desync a node.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nodeset.h"

namespace flattest {
namespace {

// Runs "scripts/local-cluster COMMAND DIR NODE" on the cluster's folder; true when it succeeded.
bool ClusterScript(const char* command, int node) {
  return RunNodeScript(ZEL_LOCAL_CLUSTER, ReadNodeSet("ZEL_TEST_CLUSTER_FILE").dir, command, node);
}

// A driver and connections to the three nodes.
class ClusterTest : public NodeSetTest {
 protected:
  ClusterTest() : NodeSetTest("ZEL_TEST_CLUSTER_FILE", 3) {}

  // The first value of sql on node i, read on a fresh connection that waits for every write
  // the cluster has committed so far.
  std::string ReadOn(int i, const std::string& sql) {
    Handle reader;
    EXPECT_EQ(0, Connect(reader, Node(i)));
    Query(reader, "SET SESSION wsrep_sync_wait = 1");
    return Query(reader, sql);
  }
};

TEST_F(ClusterTest, ClosedHostsAreSkippedInOrder) {
  const std::string closed = std::to_string(ClosedPort());
  const std::string port2 = std::to_string(Set().ports[1]);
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
