// Host lists and the cluster settings as texts: what a list splits into, which lists are
// refused, the random order, and the node states a ClusterNodeState text allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "myhosts.h"

namespace {

// Writes the parsed list back as one text, so a single comparison covers hosts, ports, order and
// count. FormatHost adds the port to each entry and puts brackets around IPv6 addresses.
std::string Joined(const HostList &hosts) {
  std::string out;
  for (size_t i = 0; i < hosts.count(); ++i) {
    char sz[300];
    FormatHost(hosts[i], sz, sizeof sz);
    out += (i ? "," : "") + std::string(sz);
  }
  return out;
}

// The 3306 in the expected texts is the default handed to parse, used where an entry names no
// port. A bare "fe80::1:2" is taken as one address, not as a host with port 2; an IPv6 address
// needs brackets to carry a port. A blank list means localhost, although an empty entry between
// commas is an error.
TEST(HostListTest, ListsSplitIntoHostsAndPorts) {
  struct Case {
    const char *list;
    const char *hosts;  // as FormatHost writes them, joined by commas
  } cases[] = {
      {"db1", "db1:3306"},
      {"", "localhost:3306"},
      {"  ", "localhost:3306"},
      {"db1:3307", "db1:3307"},
      {"db1, db2:4000 ,db3", "db1:3306,db2:4000,db3:3306"},
      {"[::1]:3307,127.0.0.1", "[::1]:3307,127.0.0.1:3306"},
      {"[::1]", "[::1]:3306"},
      {"::1", "[::1]:3306"},
      {"fe80::1:2", "[fe80::1:2]:3306"},
      {"a:65535,b:1", "a:65535,b:1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    HostList hosts;
    // A failed ASSERT leaves the test here, so the comparison does not run on a list that was not
    // parsed.
    ASSERT_TRUE(hosts.parse(c.list, 3306)) << hosts.error();
    EXPECT_EQ(Joined(hosts), c.hosts);
  }
}

// Entries are counted from 1 and the empty ones count too, so "db1,,db2" names entry 2. Ports must
// lie in 1 to 65535 and be digits to the end: 0, 65536 and "33x" are refused with the offending
// text quoted.
TEST(HostListTest, BadListsAreRefusedWithTheEntry) {
  struct Case {
    const char *list;
    const char *message;
  } cases[] = {
      {"db1,,db2", "Host list: entry 2 is empty"},
      {"db1,", "Host list: entry 2 is empty"},
      {",db1", "Host list: entry 1 is empty"},
      {"db1:0", "Host list: entry 1 has a bad port '0'"},
      {"db1:65536", "Host list: entry 1 has a bad port '65536'"},
      {"db1:33x", "Host list: entry 1 has a bad port '33x'"},
      {"db1:", "Host list: entry 1 has a bad port ''"},
      {"db1,:3306", "Host list: entry 2 has no host"},
      {"[::1", "Host list: entry 1 has a bad bracketed address"},
      {"[]:3306", "Host list: entry 1 has a bad bracketed address"},
      {"[::1]3306", "Host list: entry 1 has a bad bracketed address"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    HostList hosts;
    EXPECT_FALSE(hosts.parse(c.list, 3306));
    EXPECT_STREQ(hosts.error(), c.message);
  }
  HostList hosts;
  // One byte over the limit of 255.
  EXPECT_FALSE(hosts.parse(std::string(256, 'a').c_str(), 3306));
  EXPECT_STREQ(hosts.error(), "Host list is longer than 255 bytes");
  std::string many;  // the most a 255-byte list holds
  // 128 one-letter names and 127 commas make exactly 255 bytes, so both the length limit and the
  // largest number of entries are reached at once.
  for (int i = 0; i < 128; ++i) many += i ? ",h" : "h";
  ASSERT_TRUE(hosts.parse(many.c_str(), 3306));
  EXPECT_EQ(hosts.count(), 128u);
}

TEST(HostListTest, ShuffleKeepsEveryHostAndVaries) {
  HostList hosts;
  ASSERT_TRUE(hosts.parse("a,b,c,d", 1));
  std::set<std::string> orders;
  std::set<std::string> firsts;
  // shuffle works in place, so each round starts from the order the last one left. With a uniform
  // shuffle the chance that a given host never comes first in 200 rounds is (3/4)^200, about
  // 1e-25, so the checks below do not fail by bad luck.
  for (int i = 0; i < 200; ++i) {
    hosts.shuffle();
    std::string order = Joined(hosts);
    std::vector<std::string> sorted;
    for (size_t k = 0; k < hosts.count(); ++k) sorted.push_back(hosts[k].pszHost);
    // Sorting removes the order, so the comparison shows that no host was lost or doubled.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d"}));
    orders.insert(order);
    firsts.insert(hosts[0].pszHost);
  }
  EXPECT_EQ(firsts.size(), 4u) << "each host comes first at times";
  // Four hosts have 24 orders. A mere rotation would also bring each host to the front but gives
  // only 4 orders, which this bound rules out.
  EXPECT_GT(orders.size(), 10u);
}

TEST(ClusterSettingsTest, NodeStatesAndTheServersComments) {
  struct Case {
    const char *setting;
    const char *comment;
    bool allowed;
  } cases[] = {
      {"Synced", "Synced", true},
      {"synced", "Synced", true},
      {"Synced", "Donor/Desynced", false},
      {"Synced;Donor", "Donor/Desynced", true},
      {" Synced ; Desynced ", "Donor/Desynced", true},
      {"Synced", "Joining", false},
      {"Synced;Joined", "Joined", true},
      {"Synced", "Initialized", false},
      {"Synced", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.comment);
    unsigned states = 0;
    char bad[32] = "";
    ASSERT_TRUE(ParseNodeStates(c.setting, &states, bad, sizeof bad));
    // Names match without regard to case, and blanks around them are dropped. Either "Donor" or
    // "Desynced" admits the server's "Donor/Desynced", while an empty comment is not admitted by
    // "Synced".
    EXPECT_EQ(NodeStateAllowed(states, c.comment), c.allowed);
  }
  // The preset 7 shows that parsing overwrites the old mask: a setting of only separators and
  // blanks is accepted and leaves no state.
  unsigned states = 7;
  char bad[32] = "";
  EXPECT_TRUE(ParseNodeStates(" ; ", &states, bad, sizeof bad));
  EXPECT_EQ(states, 0u);
  // "Joining" is a comment the cases above compare against, yet it is no valid setting; the
  // refused name comes back in bad.
  EXPECT_FALSE(ParseNodeStates("Synced;Joining", &states, bad, sizeof bad));
  EXPECT_STREQ(bad, "Joining");
}

}  // namespace
