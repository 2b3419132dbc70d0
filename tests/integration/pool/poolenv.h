// The pool tests' own server: a throwaway MariaDB with TLS, the ed25519 and PAM plugins, and
// users of its own (a plain one, one limited to 8 sessions, an ed25519 one, a PAM one behind a
// throwaway PAM service, an administrator), started once per test process and restartable.
// Depends on GoogleTest, objenv.h (the driver and the real client library) and
// scripts/local-server.
#pragma once

#include <mysql.h>

#include <string>

#include "objenv.h"

namespace pooltest {

struct PoolServer {
  std::string dir;       // the server's folder
  unsigned port = 0;
  std::string password;  // of every password user below
  std::string tlsCa;     // the server's self-signed certificate, its own CA
  bool pam = false;      // the PAM user exists (a PAM service file could be written)
};

// Started on first use; a set-up failure is a test failure. The fixed users: "zelpool",
// "zelload" (at most 8 sessions), "zeled" (ed25519), "zelpam" (PAM, when pam is true),
// "zeladmin" (every privilege).
const PoolServer &Server();
// Stops and starts the server again on the same port and data; false on failure.
bool RestartServer();

// A driver connection to the pool server. settings is the connection string.
struct Session : objenv::Connection {
  SQLResult Open(const std::string &user, const std::string &password,
                 const std::string &settings, const std::string &charset = "");
  MYSQL *Handle();
  std::string Error();
  // The first value of the first row, through the real client library on the driver's handle;
  // "ERROR: ..." on failure, "NULL" for NULL.
  std::string Value(const std::string &sql);
  // A statement through the driver's own command; its result code.
  SQLResult Run(const std::string &sql);
  std::string VendorProperty(const std::string &name);
};

// A statement or query on an administrator connection of the test's own (the real client
// library); the first value of the first row as Value gives it.
std::string Admin(const std::string &sql);
// Sessions of user the server has open now; -1 when it cannot be read.
int ServerSessions(const std::string &user);

}  // namespace pooltest
