// TargetSession and ReplicaWaitTimeout on a real replicated set through the flat interface:
// each target picks its kind of host in either order of the list, a stopped replica or primary
// moves the session on (or fails with every host's reason), a promoted replica takes the writes,
// and a reading session sees its driver's writes although the replica's applier was held, or
// fails cleanly when it stays held. The set (one primary, two replicas) comes from
// scripts/local-replication (fixture zelreplication); the tests take it one at a time.
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "nodeset.h"

namespace flattest {
namespace {

class ReplicationTest : public NodeSetTest {
 protected:
  ReplicationTest() : NodeSetTest("ZEL_TEST_REPLICATION_FILE", 3) {}

  void SetUp() override {
    NodeSetTest::SetUp();
    ASSERT_EQ("1", Set().env.at("ZEL_TEST_PRIMARY")) << "an earlier test left another primary";
  }

  // Runs "scripts/local-replication COMMAND DIR NODE"; the set's file is read again after.
  bool Script(const char* command, int node) {
    bool ok = RunNodeScript(ZEL_LOCAL_REPLICATION, Set().dir, command, node);
    Reload();
    return ok;
  }

  // The nodes' addresses joined by commas, in the order given.
  std::string List(std::initializer_list<int> nodes) const {
    std::string out;
    for (int i : nodes) out += (out.empty() ? "" : ",") + Node(i);
    return out;
  }

  // A row key of this process: the plain and the valgrind run share the set, one after the
  // other.
  static std::string Key(int k) { return std::to_string(getpid() * 10 + k); }

  // Holds node i's applier (the receiver goes on queueing what the primary writes) until the
  // returned object goes out of scope.
  Restore HoldApplier(int i) {
    auto admin = std::make_shared<Handle>();
    EXPECT_EQ(0, Connect(*admin, Node(i)));
    Query(*admin, "STOP SLAVE SQL_THREAD");
    return Restore{[admin] { Query(*admin, "START SLAVE SQL_THREAD"); }};
  }
};

TEST_F(ReplicationTest, EachTargetPicksItsKindOfHostInEitherOrder) {
  const std::string forward = List({1, 2, 3}), backward = List({3, 2, 1});
  struct Case {
    const char* settings;
    int forward, backward;  // the node reached with each list
  } cases[] = {
      {"", 1, 3},
      {"TargetSession=any", 1, 3},
      {"TargetSession=read-write", 1, 1},
      {"TargetSession=primary", 1, 1},
      {"TargetSession=read-only", 2, 3},
      {"TargetSession=replica", 2, 3},
      {"TargetSession=Prefer-Replica", 2, 3},
  };
  for (const Case& c : cases) {
    for (bool fw : {true, false}) {
      int node = fw ? c.forward : c.backward;
      SCOPED_TRACE(std::string(c.settings) + (fw ? " forward" : " backward"));
      TraceLog log;  // outlives the connection, whose close it hears
      Handle connection;
      ASSERT_EQ(0, Connect(connection, fw ? forward : backward, c.settings, &log));
      EXPECT_EQ(Node(node), ConnectedHost(connection));
      EXPECT_EQ(node == 1 ? "primary" : "replica", VendorText(connection, "ServerRole"));
      EXPECT_EQ(std::to_string(node), Query(connection, "SELECT @@server_id"));
      EXPECT_TRUE(log.Has("MySQL - connected to " + Node(node)));
    }
  }

  // A replica refuses writes with the server's own error; the primary takes them.
  Handle reader, writer;
  ASSERT_EQ(0, Connect(reader, forward, "TargetSession=read-only"));
  ZELResult rc = 0;
  std::string message;
  Query(reader, "CREATE TABLE IF NOT EXISTS refused (id INT)", &rc, &message);
  EXPECT_NE(0, rc);
  EXPECT_NE(std::string::npos, message.find("--read-only")) << message;
  ASSERT_EQ(0, Connect(writer, backward, "TargetSession=read-write"));
  Query(writer, "CREATE TABLE IF NOT EXISTS routed (id INT PRIMARY KEY)");
}

TEST_F(ReplicationTest, BadSettingsAndUnmatchedHostsAreRefusedWithTheirReasons) {
  struct Case {
    std::string hosts, settings;
    ZELResult rc;
    std::string message;
  } cases[] = {
      {Node(1), "TargetSession=replica", ZEL_ERR_CONNECTFAILED,
       "Unable to connect to " + Node(1) + ": not a replica, so TargetSession=replica passes it over"},
      {List({2, 3}), "TargetSession=read-write", ZEL_ERR_CONNECTFAILED,
       "Unable to connect to any of 2 hosts: " + Node(2) +
           ": a replica, so TargetSession=read-write passes it over; " + Node(3) +
           ": a replica, so TargetSession=read-write passes it over"},
      {Node(1), "TargetSession=standby", ZEL_ERR_INVALIDPARAM,
       "TargetSession: \"standby\" is not one of any, read-write, read-only, primary, replica, "
       "prefer-replica"},
      {Node(1), "ReplicaWaitTimeout=-2", ZEL_ERR_INVALIDPARAM,
       "ReplicaWaitTimeout: -2 is negative; a time-out is 0 or more seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Handle connection;
    ZELResult rc = Connect(connection, c.hosts, c.settings);
    ASSERT_EQ(c.rc, rc);
    EXPECT_EQ(c.message, Message(connection, rc));
    EXPECT_EQ("", ConnectedHost(connection));
  }
}

TEST_F(ReplicationTest, LoadBalanceSpreadsOverTheMatchingHostsOnly) {
  const std::string list = List({1, 2, 3});
  std::map<std::string, int> reached;
  for (int i = 0; i < 40; ++i) {
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, "TargetSession=read-only,LoadBalance=1"));
    ++reached[ConnectedHost(connection)];
  }
  EXPECT_EQ(0, reached[Node(1)]);
  EXPECT_GT(reached[Node(2)], 0);
  EXPECT_GT(reached[Node(3)], 0);
  for (int i = 0; i < 5; ++i) {
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, "TargetSession=read-write,LoadBalance=1"));
    EXPECT_EQ(Node(1), ConnectedHost(connection));
  }
}

TEST_F(ReplicationTest, PooledSessionsKeepTheirTarget) {
  const std::string list = List({1, 2, 3});
  // The same hosts and login with another target are another pool: a replica's session is
  // never handed to a writer.
  struct Case {
    const char* settings;
    int node;
    bool reused;
  } cases[] = {
      {"TargetSession=read-only,Pooling=1", 2, false},
      {"TargetSession=read-write,Pooling=1", 1, false},
      {"TargetSession=read-only,Pooling=1", 2, true},
      {"TargetSession=read-write,Pooling=1", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TraceLog log;
    Handle connection;
    ASSERT_EQ(0, Connect(connection, list, c.settings, &log));
    EXPECT_EQ(Node(c.node), ConnectedHost(connection));
    EXPECT_EQ(std::to_string(c.node), Query(connection, "SELECT @@server_id"));
    EXPECT_EQ(c.reused, log.Has("MySQL - session reused from the pool"));
    EXPECT_EQ(0, F().ZELConnection_Disconnect(connection));
  }
}

TEST_F(ReplicationTest, AStoppedReplicaMovesReadsToTheOther) {
  ASSERT_TRUE(Script("stop-node", 2));
  Restore restart{[this] { EXPECT_TRUE(Script("start-node", 2)); }};
  for (const char* settings : {"TargetSession=read-only", "TargetSession=prefer-replica"}) {
    SCOPED_TRACE(settings);
    Handle connection;
    ASSERT_EQ(0, Connect(connection, List({1, 2, 3}), settings));
    EXPECT_EQ(Node(3), ConnectedHost(connection));
  }
}

TEST_F(ReplicationTest, WithThePrimaryStoppedWritesFailAndReadsGoOn) {
  ASSERT_TRUE(Script("stop-node", 1));
  Restore restart{[this] { EXPECT_TRUE(Script("start-node", 1)); }};

  Handle writer;
  ZELResult rc = Connect(writer, List({1, 2, 3}), "TargetSession=read-write");
  ASSERT_EQ(ZEL_ERR_CONNECTFAILED, rc);
  std::string message = Message(writer, rc);
  SCOPED_TRACE(message);
  EXPECT_EQ(0u, message.find("Unable to connect to any of 3 hosts: " + Node(1) + ": "));
  size_t second = message.find("; " + Node(2) + ": a replica, so TargetSession=read-write");
  size_t third = message.find("; " + Node(3) + ": a replica, so TargetSession=read-write");
  EXPECT_NE(std::string::npos, second);
  EXPECT_NE(std::string::npos, third);
  EXPECT_LT(second, third);

  // The replicas still serve reads, their receivers trying to reach the primary meanwhile.
  Handle reader;
  ASSERT_EQ(0, Connect(reader, List({1, 2, 3}), "TargetSession=prefer-replica"));
  EXPECT_EQ(Node(2), ConnectedHost(reader));
  EXPECT_EQ("replica", VendorText(reader, "ServerRole"));
  EXPECT_EQ("1", Query(reader, "SELECT COUNT(*) > 0 FROM information_schema.TABLES"));
}

TEST_F(ReplicationTest, APromotedReplicaTakesTheWrites) {
  ASSERT_TRUE(Script("promote", 2));
  Restore back{[this] { EXPECT_TRUE(Script("promote", 1)); }};
  ASSERT_EQ("2", Set().env.at("ZEL_TEST_PRIMARY"));

  Handle writer;
  ASSERT_EQ(0, Connect(writer, List({1, 2, 3}), "TargetSession=read-write,ReplicaWaitTimeout=10"));
  EXPECT_EQ(Node(2), ConnectedHost(writer));
  EXPECT_EQ("primary", VendorText(writer, "ServerRole"));
  Query(writer, "CREATE TABLE IF NOT EXISTS promoted (id INT PRIMARY KEY, v VARCHAR(20))");
  Query(writer, "REPLACE INTO promoted VALUES (" + Key(0) + ", 'on node 2')");

  // The old primary now replicates from the new one.
  Handle reader;
  ASSERT_EQ(0, Connect(reader, Node(1), "TargetSession=replica,ReplicaWaitTimeout=10"));
  EXPECT_EQ("replica", VendorText(reader, "ServerRole"));
  EXPECT_EQ("on node 2", Query(reader, "SELECT v FROM promoted WHERE id = " + Key(0)));
}

TEST_F(ReplicationTest, AReadSeesTheDriversWriteWhileTheReplicaLags) {
  const std::string settings = ",ReplicaWaitTimeout=20";
  Handle writer, reader;
  ASSERT_EQ(0, Connect(writer, List({2, 1}), "TargetSession=read-write" + settings));
  Query(writer, "CREATE TABLE IF NOT EXISTS ryw (id INT PRIMARY KEY, v VARCHAR(20))");
  ASSERT_EQ(0, Connect(reader, List({1, 2, 3}), "TargetSession=read-only" + settings));
  ASSERT_EQ(Node(2), ConnectedHost(reader));
  // Another driver object knows nothing of these writes: its reader does not wait.
  Handle otherDriver, stranger;
  ASSERT_EQ(0, LoadDriver(otherDriver));
  ASSERT_EQ(0, Connect(stranger, Node(2), "TargetSession=read-only" + settings, nullptr, "",
                       otherDriver));
  Query(reader, "SELECT COUNT(*) FROM ryw");  // the table is there
  // The same on the binary protocol, whose statements report their writes as well.
  Handle binaryWriter, binaryReader;
  ASSERT_EQ(0, Connect(binaryWriter, List({2, 1}), "TargetSession=read-write" + settings,
                       nullptr, "", nullptr, {{"PrepareSql", "1"}}));
  ASSERT_EQ(0, Connect(binaryReader, List({1, 2, 3}), "TargetSession=read-only" + settings,
                       nullptr, "", nullptr, {{"PrepareSql", "1"}}));
  ASSERT_EQ(Node(2), ConnectedHost(binaryReader));

  struct Case {
    const char* how;
    bool transaction, binary;
  } cases[] = {{"autocommit", false, false},
               {"transaction", true, false},
               {"binary", false, true}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string key = Key(++k);
    void* w = c.binary ? binaryWriter.h : writer.h;
    void* r = c.binary ? binaryReader.h : reader.h;
    std::thread release;
    {
      Restore applier = HoldApplier(2);
      ZELTransactionHandle t = nullptr;
      if (c.transaction) {
        ASSERT_EQ(0, F().ZELConnection_BeginTransaction(w, &t, 0));
      }
      Query(w, "REPLACE INTO ryw VALUES (" + key + ", '" + c.how + "')");
      if (c.transaction) {
        ASSERT_EQ(0, F().ZELConnection_Commit(w, t));
      }
      EXPECT_EQ("0", Query(stranger, "SELECT COUNT(*) FROM ryw WHERE id = " + key));
      // The applier starts again a moment after the read began waiting.
      release = std::thread([f = std::move(applier.f)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        f();
      });
      applier.f = [] {};
    }
    EXPECT_EQ(c.how, Query(r, "SELECT v FROM ryw WHERE id = " + key));
    release.join();
  }
}

TEST_F(ReplicationTest, AReplicaThatStaysBehindFailsTheReadOrSendsItToThePrimary) {
  Handle writer;
  ASSERT_EQ(0, Connect(writer, List({1}), "TargetSession=read-write,ReplicaWaitTimeout=1"));
  Query(writer, "CREATE TABLE IF NOT EXISTS behind (id INT PRIMARY KEY, v VARCHAR(20))");
  Handle reader, preferring;
  ASSERT_EQ(0, Connect(reader, List({2, 3}), "TargetSession=read-only,ReplicaWaitTimeout=1"));
  ASSERT_EQ(0, Connect(preferring, List({3, 1}),
                       "TargetSession=prefer-replica,ReplicaWaitTimeout=1"));
  ASSERT_EQ(Node(3), ConnectedHost(preferring));
  const std::string key = Key(1);
  {
    Restore held2 = HoldApplier(2), held3 = HoldApplier(3);
    Query(writer, "REPLACE INTO behind VALUES (" + key + ", 'written')");
    const std::string read = "SELECT v FROM behind WHERE id = " + key;

    ZELResult rc = 0;
    std::string message;
    EXPECT_EQ("<none>", Query(reader, read, &rc, &message));
    EXPECT_EQ(ZEL_ERR_CONNECTFAILED, rc);
    EXPECT_EQ(0u, message.find("ReplicaWaitTimeout: " + Node(2) + " has not applied "))
        << message;
    EXPECT_NE(std::string::npos, message.find(" within 1 s")) << message;

    // prefer-replica goes over to the primary and stays there.
    EXPECT_EQ("written", Query(preferring, read));
    EXPECT_EQ(Node(1), ConnectedHost(preferring));
    EXPECT_EQ("primary", VendorText(preferring, "ServerRole"));
  }
  // Once the replica catches up, the same connection reads again (a loaded machine may need
  // more than the one second of a wait for it).
  std::string value;
  for (int attempt = 0; attempt < 20 && value != "written"; ++attempt) {
    ZELResult rc = 0;
    value = Query(reader, "SELECT v FROM behind WHERE id = " + key, &rc);
  }
  EXPECT_EQ("written", value);
  EXPECT_EQ(Node(2), ConnectedHost(reader));
}

}  // namespace
}  // namespace flattest
