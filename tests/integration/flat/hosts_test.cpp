// Host lists and the cluster settings on the shared plain server: which settings a connect
// refuses and with what message, and ConnectedHost before and after a connect. The cluster
// itself is tested in tests/cluster.
#include <gtest/gtest.h>

#include "flatenv.h"

namespace flattest {
namespace {

// The driver belongs to the fixture and connections are locals of the test bodies, so they are
// closed before it.
class FlatHosts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, LoadDriver(driver)); }
  // Out() closes whatever the handle held, so each call starts with a new connection. Host is set
  // after ConnectProps and therefore replaces the default. The connection stays open after a
  // refusal, because the caller still reads the message from it.
  ZELResult Connect(Handle& connection, const std::string& host, const std::string& settings) {
    EXPECT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
    Props p;
    ConnectProps(p);
    p.Set("Host", host);
    if (!settings.empty()) p.Set("ConnectionString", settings);
    return F().ZELConnection_Connect(connection, p.Count(), p.Names(), p.Values());
  }
  static std::string ConnectedHost(void* connection) {
    return VendorText(connection, "ConnectedHost");
  }
  Handle driver;
};

// The second case shows that a semicolon inside ClusterNodeState continues its list: "Ready" is
// reported as a wrong node state, not as a setting of its own.
TEST_F(FlatHosts, ClusterSettingsAreCheckedAtConnect) {
  const auto& s = zeltest::server();
  const std::string plain = s.host + ":" + std::to_string(s.port);
  struct Case {
    std::string host, settings;
    ZELResult rc;
    std::string message;
  } cases[] = {
      {plain, "ClusterNodeState=Synced", ZEL_ERR_CONNECTFAILED,
       "Unable to connect to " + plain +
           ": not a cluster node (no wsrep_local_state_comment), so ClusterNodeState cannot "
           "hold"},
      {plain, "ClusterNodeState=Synced;Ready", ZEL_ERR_INVALIDPARAM,
       "ClusterNodeState: \"Ready\" is not a node state (Synced, Donor, Desynced, Joined)"},
      {plain, "LoadBalance=sometimes", ZEL_ERR_INVALIDPARAM,
       "LoadBalance: \"sometimes\" is not 0 or 1"},
      {plain + ",", "", ZEL_ERR_INVALIDPARAM, "Host list: entry 2 is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.settings);
    Handle connection;
    ZELResult rc = Connect(connection, c.host, c.settings);
    // Must hold before the next check, as the message is looked up by this code.
    ASSERT_EQ(c.rc, rc);
    EXPECT_EQ(c.message, Message(connection, rc));
    EXPECT_EQ("", ConnectedHost(connection));
  }
}

TEST_F(FlatHosts, ConnectedHostFollowsTheConnection) {
  const auto& s = zeltest::server();
  Handle connection;
  ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  EXPECT_EQ("", ConnectedHost(connection));
  // An entry without a port takes the one from the Port property, so all three hosts lead to the
  // same host:port text. In the last case that holds whichever entry is chosen.
  struct Case {
    std::string host, settings;
  } cases[] = {
      {s.host, ""},
      {s.host + ":" + std::to_string(s.port), "LoadBalance=1"},
      {s.host + ":" + std::to_string(s.port) + "," + s.host, "LoadBalance=TRUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_EQ(0, Connect(connection, c.host, c.settings));
    EXPECT_EQ(s.host + ":" + std::to_string(s.port), ConnectedHost(connection));
    EXPECT_EQ(0, F().ZELConnection_Disconnect(connection));
    // Disconnecting empties the property although the handle is still open.
    EXPECT_EQ("", ConnectedHost(connection));
  }
}

}  // namespace
}  // namespace flattest
