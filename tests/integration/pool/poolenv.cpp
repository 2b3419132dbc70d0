/*
 * Runs one private MariaDB server per test process and gives tests two ways in: sessions through
 * the driver, and administrator statements through the client library. The first call to Server()
 * does the whole set-up (folder, certificate, user SQL, server start, PAM service where possible),
 * and later calls return the same record. Session::Open, Admin and RestartServer all go through
 * Server(), so any of them may trigger the start. A port of 0 in the record marks a set-up that
 * did not finish. Exit handlers stop the server and unlink the PAM file.
 */
#include "poolenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

namespace pooltest {
namespace {

using objenv::Client;
using objenv::QueryValue;
using objenv::Wide;

// Draws only letters and digits, so the word can stand unescaped inside the quotes of the SQL and
// of the PAM script. The -1 keeps the array's closing NUL out of the draw.
std::string RandomWord(size_t n) {
  static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kLetters[rd() % (sizeof kLetters - 1)];
  return s;
}

// The folder is pasted in unquoted, so its path must hold no spaces or shell characters. It must
// also exist already, since both the cd and the log depend on it.
bool Shell(const std::string &dir, const std::string &command) {
  std::string line = "cd " + dir + " && " + command + " >>" + dir + "/setup.log 2>&1";
  int rc = std::system(line.c_str());
  EXPECT_EQ(rc, 0) << command << " (see " << dir << "/setup.log)";
  return rc == 0;
}

std::string AdminOn(const PoolServer &s, const std::string &sql) {
  const Client &c = Client::Get();
  MYSQL *m = c.init(nullptr);
  std::string result;
  // A failed connect leaves the handle allocated, so both branches reach the close, and the error
  // text is copied into result before that. The "ERROR: " prefix is what ServerSessions recognises
  // by its first letter.
  if (!c.real_connect(m, "127.0.0.1", "zeladmin", s.password.c_str(), nullptr, s.port, nullptr,
                      0))
    result = std::string("ERROR: ") + c.error(m);
  else
    result = QueryValue(m, sql);
  c.close(m);
  return result;
}

// The PAM service is a file of /etc/pam.d (PAM reads no other folder); removed at exit.
std::string gPamFile;
void RemovePamFile() {
  if (!gPamFile.empty()) unlink(gPamFile.c_str());
}

PoolServer Start() {
  PoolServer s;
  s.dir = zeltest::binaryDir() + "/pool_server_" + std::to_string(getpid());
  s.password = RandomWord(20);
  // Process ids are reused, so a folder left by an earlier run is cleared first.
  EXPECT_EQ(std::system(("rm -rf " + s.dir + " && mkdir -p " + s.dir).c_str()), 0);
  // Its own CA: a self-signed certificate for 127.0.0.1.
  if (!Shell(s.dir, "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                    "-addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE "
                    "-keyout key.pem -out cert.pem"))
    return s;
  s.tlsCa = s.dir + "/cert.pem";
  const std::string pw = s.password;
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the server start reads it.
  std::ofstream(s.dir + "/users.sql")
      << "CREATE USER IF NOT EXISTS 'zelpool'@'%' IDENTIFIED BY '" << pw << "';\n"
      << "GRANT ALL ON `zeltest%`.* TO 'zelpool'@'%';\n"
      << "CREATE USER IF NOT EXISTS 'zelload'@'%' IDENTIFIED BY '" << pw
      << "' WITH MAX_USER_CONNECTIONS 8;\n"
      << "GRANT ALL ON `zeltest%`.* TO 'zelload'@'%';\n"
      << "CREATE USER IF NOT EXISTS 'zeled'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('" << pw
      << "');\n"
      << "GRANT ALL ON `zeltest%`.* TO 'zeled'@'%';\n"
      << "CREATE USER IF NOT EXISTS 'zeladmin'@'%' IDENTIFIED BY '" << pw << "';\n"
      << "GRANT ALL ON *.* TO 'zeladmin'@'%' WITH GRANT OPTION;\n"
      << "FLUSH PRIVILEGES;\n";
  const std::string start = "ZEL_LOCAL_SERVER_INIT=" + s.dir + "/users.sql " ZEL_LOCAL_SERVER
                            " start " + s.dir + "/server -- --plugin-load-add=auth_ed25519 "
                            "--plugin-load-add=auth_pam --ssl-cert=" + s.dir + "/cert.pem " +
                            "--ssl-key=" + s.dir + "/key.pem --ssl-ca=" + s.dir + "/cert.pem " +
                            "--max-connections=200";
  if (!Shell(s.dir, start)) return s;
  std::ifstream in(s.dir + "/server/server.env");
  std::string line;
  // The prefix is 14 characters long, so "ZEL_TEST_PORT=3307" gives 3307. Without such a line the
  // port stays 0 and the check below fails.
  while (std::getline(in, line))
    if (line.compare(0, 14, "ZEL_TEST_PORT=") == 0)
      s.port = static_cast<unsigned>(std::stoul(line.substr(14)));
  EXPECT_NE(s.port, 0u);

  // PAM: a service that accepts zelpam with the password, by a script of the test's own.
  const std::string service = "zeltest-pool-" + std::to_string(getpid());
  // Without write access gPamFile stays empty, and Server() then creates no zelpam user and leaves
  // pam false.
  if (access("/etc/pam.d", W_OK) == 0) {
    const std::string check = s.dir + "/pamcheck.sh";
    // With expose_authtok, pam_exec hands the password to the script on standard input; the exit
    // status of the last test accepts or refuses the login.
    std::ofstream(check) << "#!/bin/sh\nread -r pw\n[ \"$PAM_USER\" = zelpam ] && [ \"$pw\" = '"
                         << pw << "' ]\n";
    chmod(check.c_str(), 0755);
    gPamFile = "/etc/pam.d/" + service;
    std::ofstream(gPamFile) << "auth required pam_exec.so expose_authtok quiet " << check
                            << "\naccount required pam_permit.so\n";
    // Registered after gPamFile was constructed, so the handler runs before that string is
    // destroyed.
    atexit(RemovePamFile);
  }
  return s;
}

// Stops the server when the process ends (the server's folder says which).
struct Stopper {
  // An empty dir means no server came up, and nothing is stopped.
  ~Stopper() {
    if (!dir.empty()) std::system((std::string(ZEL_LOCAL_SERVER) + " stop " + dir).c_str());
  }
  std::string dir;
} gStopper;

}  // namespace

const PoolServer &Server() {
  // Made once, under the static's own lock: the tests' threads read it at will.
  static const PoolServer server = [] {
    PoolServer s = Start();
    if (s.port) gStopper.dir = s.dir + "/server";
    if (!gPamFile.empty() && s.port) {
      const std::string service = gPamFile.substr(gPamFile.rfind('/') + 1);
      // This must be AdminOn with the local record: Admin would call Server() again while its
      // static is still being initialised.
      std::string r = AdminOn(s, "CREATE USER IF NOT EXISTS 'zelpam'@'%' IDENTIFIED VIA pam "
                                 "USING '" + service + "'");
      EXPECT_EQ(r, "") << r;
      // An empty answer counts as success, so pam becomes true only when both the CREATE USER and
      // the GRANT went through.
      if (r.empty()) r = AdminOn(s, "GRANT ALL ON `zeltest%`.* TO 'zelpam'@'%'");
      s.pam = r.empty();
    }
    return s;
  }();
  return server;
}

bool RestartServer() {
  const PoolServer &s = Server();
  return Shell(s.dir, std::string(ZEL_LOCAL_SERVER) + " restart " + s.dir + "/server");
}

SQLResult Session::Open(const std::string &user, const std::string &password,
                        const std::string &settings, const std::string &charset) {
  SQLDriver *drv = objenv::SharedDriver();
  if (!drv) return -1;
  // A Session opened again keeps its connection object and only sets the options anew.
  if (!p) {
    SQLResult rc = drv->getSQLConnection(&p);
    if (rc != 0) return rc;
  }
  Wide cs(charset), text(settings);
  if (!charset.empty()) {
    EXPECT_EQ(p->setOption(eConnServerCharSet, cs.L()), 0);
  }
  EXPECT_EQ(p->setOption(eConnConnectionString, text.L()), 0);
  return ConnectTo("127.0.0.1", Server().port, user, password, "zeltest");
}

MYSQL *Session::Handle() {
  LONGP value = 0;
  short len = 0;
  if (p->getOption(eConnNativeHandle, &value, sizeof value, &len) != 0) return nullptr;
  return reinterpret_cast<MYSQL *>(value);
}

std::string Session::Error() {
  unsigned short len = 0;
  if (p->getErrorMessageLen(&len) != 0) return "<no message>";
  // utf8 gets no length, so it relies on a terminator in the buffer; the extra unit leaves room
  // for one.
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  p->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
}

std::string Session::Value(const std::string &sql) { return QueryValue(Handle(), sql); }

SQLResult Session::Run(const std::string &sql) {
  objenv::Command cmd(p);
  return cmd.Run(sql);
}

// One buffer carries the name in and the value out, so the name must fit in 256 units. The length
// passed is 255, which keeps the last unit zero as a terminator.
std::string Session::VendorProperty(const std::string &name) {
  std::vector<unsigned short> buffer(256, 0);
  Wide w(name);
  std::copy(w.s.begin(), w.s.end(), buffer.begin());
  SQLResult rc = p->getOption(eConnGetVendorProperty, reinterpret_cast<pLONGP>(buffer.data()),
                              static_cast<short>(buffer.size() - 1), nullptr);
  if (rc != 0) return "ERROR " + std::to_string(rc);
  return zeltest::utf8(buffer.data());
}

std::string Admin(const std::string &sql) { return AdminOn(Server(), sql); }

// For "zeladmin" the count includes the connection that asks.
int ServerSessions(const std::string &user) {
  std::string n =
      Admin("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + user + "'");
  return n.empty() || n[0] == 'E' ? -1 : std::atoi(n.c_str());
}

}  // namespace pooltest
