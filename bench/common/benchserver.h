// The server a benchmark runs against: the one named by ZEL_TEST_SERVER_FILE (or the ZEL_TEST_*
// variables), else a throwaway one started with scripts/local-server in a folder of the build.
// Header only; depends on the C++ library.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>

namespace bench {

struct Server {
  std::string host, user, password, database;
  unsigned port = 0;
  std::string ownDir;  // the folder of a server started here, stopped by StopServer
};

inline std::map<std::string, std::string> ReadEnvFile(const std::string &path) {
  std::map<std::string, std::string> kv;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

inline bool FindServer(const std::string &localServer, const std::string &dir, Server *s) {
  std::map<std::string, std::string> kv;
  if (const char *file = getenv("ZEL_TEST_SERVER_FILE")) kv = ReadEnvFile(file);
  for (const char *name : {"ZEL_TEST_HOST", "ZEL_TEST_PORT", "ZEL_TEST_USER", "ZEL_TEST_PASSWORD",
                           "ZEL_TEST_DATABASE"})
    if (const char *v = getenv(name)) kv[name] = v;
  if (kv["ZEL_TEST_HOST"].empty()) {
    const std::string cmd = localServer + " start " + dir + " >/dev/null";
    if (system(cmd.c_str()) != 0) return false;
    kv = ReadEnvFile(dir + "/server.env");
    s->ownDir = dir;
  }
  s->host = kv["ZEL_TEST_HOST"];
  s->port = static_cast<unsigned>(atoi(kv["ZEL_TEST_PORT"].c_str()));
  s->user = kv["ZEL_TEST_USER"];
  s->password = kv["ZEL_TEST_PASSWORD"];
  s->database = kv["ZEL_TEST_DATABASE"];
  return !s->host.empty();
}

inline bool StopServer(const std::string &localServer, const Server &s) {
  if (s.ownDir.empty()) return true;
  const std::string cmd = localServer + " stop " + s.ownDir;
  return system(cmd.c_str()) == 0;
}

}  // namespace bench
