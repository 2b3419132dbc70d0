// What the tests on sets of servers share (a Galera cluster from scripts/local-cluster, a
// replicated set from scripts/local-replication): the file the script writes, the nodes'
// addresses, the script's commands on one node, and connects and queries through the flat
// interface. Depends on flatenv.h (tests/integration/flat) and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flatenv.h"

namespace flattest {

// A running set, from the file its script writes (named by an environment variable).
struct NodeSet {
  std::string user, password, database;
  std::string dir;                           // the script's folder
  std::vector<unsigned> ports;               // node I is ports[I - 1]
  std::map<std::string, std::string> env;    // every line of the file
};
// Reads the file anew: some commands (promote) change what it says.
NodeSet ReadNodeSet(const char* envVar);

// A loopback port nothing listens on: the system's pick, released again.
unsigned ClosedPort();

// Runs "SCRIPT COMMAND DIR NODE"; true when it succeeded.
bool RunNodeScript(const char* script, const std::string& dir, const char* command, int node);

// Runs on leaving the scope, so a failed check still puts the set back.
struct Restore {
  std::function<void()> f;
  ~Restore() { f(); }
};

// A driver, and connections to the set's nodes.
class NodeSetTest : public ::testing::Test {
 protected:
  // envVar names the set's file; the set must have nodes nodes.
  NodeSetTest(const char* envVar, size_t nodes) : envVar_(envVar), nodes_(nodes) {}
  void SetUp() override;

  const NodeSet& Set() const { return set_; }
  void Reload() { set_ = ReadNodeSet(envVar_); }
  std::string Node(int i) const { return "127.0.0.1:" + std::to_string(set_.ports.at(i - 1)); }

  // A fresh connection of driver d (default: the test's) to host (a list), with the
  // connection-string text settings and further connection properties.
  ZELResult Connect(Handle& connection, const std::string& host,
                    const std::string& settings = "", TraceLog* log = nullptr,
                    const std::string& port = "", void* d = nullptr,
                    std::initializer_list<std::pair<std::string, std::string>> extra = {});

  static std::string ConnectedHost(void* connection) {
    return VendorText(connection, "ConnectedHost");
  }

  // Runs sql; the first value of its first row, or "<none>"; rc receives the result.
  static std::string Query(void* connection, const std::string& sql, ZELResult* rc = nullptr,
                           std::string* message = nullptr);

  Handle driver;

 private:
  const char* envVar_;
  size_t nodes_;
  NodeSet set_;
};

}  // namespace flattest
