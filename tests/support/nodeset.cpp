// Sets of servers for the cluster and replication tests.
#include "nodeset.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace flattest {

// Reads a server set's KEY=VALUE file and gives the tests their connections and queries on it.
// SetUp loads the set and then the driver, so Connect and Query rely on it having passed. An unset
// variable or unreadable file raises no error here: it leaves zero ports, which SetUp's node count
// check then reports.
NodeSet ReadNodeSet(const char* envVar) {
  NodeSet s;
  const char* file = std::getenv(envVar);
  std::string path = file ? file : "";
  s.dir = path.substr(0, path.rfind('/'));
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first '=' only, so "K=a=b" stores "a=b" under K; a line without '=' is
    // skipped.
    size_t eq = line.find('=');
    if (eq != std::string::npos) s.env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  s.user = s.env["ZEL_TEST_USER"];
  s.password = s.env["ZEL_TEST_PASSWORD"];
  s.database = s.env["ZEL_TEST_DATABASE"];
  int nodes = std::atoi(s.env["ZEL_TEST_NODES"].c_str());
  for (int i = 1; i <= nodes; ++i)
    s.ports.push_back(static_cast<unsigned>(
        std::atoi(s.env["ZEL_TEST_NODE" + std::to_string(i) + "_PORT"].c_str())));
  return s;
}

unsigned ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0, which makes bind pick a free one; getsockname reads it back. Without a
  // listen call, connects to it are refused.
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

bool RunNodeScript(const char* script, const std::string& dir, const char* command, int node) {
  // Only dir is quoted for the shell. Standard output is dropped, while errors still reach the
  // test log.
  std::string line = std::string(script) + " " + command + " '" + dir + "' " +
                     std::to_string(node) + " >/dev/null";
  return std::system(line.c_str()) == 0;
}

void NodeSetTest::SetUp() {
  Reload();
  ASSERT_EQ(nodes_, set_.ports.size()) << "no file in " << envVar_;
  ASSERT_EQ(0, LoadDriver(driver));
}

ZELResult NodeSetTest::Connect(Handle& connection, const std::string& host,
                               const std::string& settings, TraceLog* log,
                               const std::string& port, void* d,
                               std::initializer_list<std::pair<std::string, std::string>> extra) {
  EXPECT_EQ(0, F().ZELDriver_CreateConnection(d ? d : driver.h, connection.Out()));
  // Set before connecting, so the log also hears the messages of the connect itself.
  if (log) {
    EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, log, TraceLog::Callback));
  }
  // Port falls back to "1" because the addresses from Node() carry their own port.
  Props p{{"Host", host},          {"Database", set_.database},
          {"User_Name", set_.user}, {"Password", set_.password},
          {"ConnectTimeout", "5"}, {"Port", port.empty() ? "1" : port}};
  if (!settings.empty()) p.Set("ConnectionString", settings);
  for (const auto& e : extra) p.Set(e.first, e.second);
  return F().ZELConnection_Connect(connection, p.Count(), p.Names(), p.Values());
}

std::string NodeSetTest::Query(void* connection, const std::string& sql, ZELResult* rc,
                               std::string* message) {
  Handle command, reader;
  Wide kind("Zel.SQL"), text(sql);
  EXPECT_EQ(0, F().ZELConnection_CreateCommand(connection, kind.W(), command.Out()));
  ZELResult r = F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out());
  // A caller that passes rc expects a possible failure; without it, a failing statement fails the
  // test.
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

}  // namespace flattest
