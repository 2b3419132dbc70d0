// Encryption against TLS servers of the test's own: a throwaway CA, server certificates for
// 127.0.0.1 and for another address, and OpenSSL pointed at a CA through SSL_CERT_FILE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "connenv.h"

namespace conntest {
namespace {

std::string g_dir;
bool g_failed = false;  // keeps the folder and its logs

bool Shell(const std::string &command) {
  int rc = std::system((command + " >>" + g_dir + "/setup.log 2>&1").c_str());
  EXPECT_EQ(rc, 0) << command << " (see " << g_dir << "/setup.log)";
  return rc == 0;
}

void Write(const std::string &name, const std::string &text) {
  std::ofstream(g_dir + "/" + name) << text;
}

std::map<std::string, std::string> ReadEnv(const std::string &file) {
  std::map<std::string, std::string> kv;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

struct TlsServer {
  std::string dir;
  unsigned port = 0;
  std::string password;
};

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = zeltest::binaryDir() + "/conn_tls_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf " + g_dir + " && mkdir -p " + g_dir).c_str()), 0);
    Write("ca.cnf",
          "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = zel conn test CA\n"
          "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
          "subjectKeyIdentifier = hash\n");
    const std::string openssl = "cd " + g_dir + " && openssl ";
    for (const char *ca : {"ca", "other-ca"})
      ASSERT_TRUE(Shell(openssl + "req -x509 -config ca.cnf -extensions v3_ca -newkey rsa:2048 "
                      "-nodes -days 2 -keyout " + ca + ".key -out " + ca + ".pem"));
    struct Cert {
      const char *name;
      const char *address;
    } certs[] = {{"server", "127.0.0.1"}, {"misnamed", "10.255.255.1"}};
    for (const Cert &c : certs) {
      std::string name = c.name;
      Write(name + ".ext", std::string("basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                                       "subjectAltName = IP:") + c.address + "\n");
      ASSERT_TRUE(Shell(openssl + "req -new -newkey rsa:2048 -nodes -subj /CN=" + c.address +
                      " -keyout " + name + ".key -out " + name + ".csr"));
      ASSERT_TRUE(Shell(openssl + "x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key " +
                      "-CAcreateserial -days 2 -extfile " + name + ".ext -out " + name + ".pem"));
    }
  }

  // Each server starts when a test first needs it.
  static const TlsServer &Good() {
    if (good_.dir.empty()) good_ = StartServer("good", "server");
    return good_;
  }
  static const TlsServer &Misnamed() {
    if (misnamed_.dir.empty()) misnamed_ = StartServer("misnamed", "misnamed");
    return misnamed_;
  }

  static TlsServer StartServer(const std::string &name, const std::string &cert) {
    TlsServer s;
    s.dir = g_dir + "/" + name;
    // Without its certificates nothing would start.
    if (::testing::Test::HasFatalFailure()) return s;
    const std::string start = std::string(ZEL_LOCAL_SERVER) + " start " + s.dir +
                              " -- --ssl-ca=" + g_dir + "/ca.pem --ssl-cert=" + g_dir + "/" +
                              cert + ".pem --ssl-key=" + g_dir + "/" + cert + ".key";
    // One more try: a random port can be taken between the script's check and the bind.
    if (std::system((start + " >>" + g_dir + "/setup.log 2>&1").c_str()) != 0 && !Shell(start))
      return s;
    auto env = ReadEnv(s.dir + "/server.env");
    s.port = static_cast<unsigned>(std::stoul(env["ZEL_TEST_PORT"]));
    s.password = env["ZEL_TEST_PASSWORD"];
    return s;
  }

  static void TearDownTestSuite() {
    for (const TlsServer *s : {&good_, &misnamed_})
      if (!s->dir.empty()) Shell(std::string(ZEL_LOCAL_SERVER) + " stop " + s->dir);
    if (!g_failed) std::system(("rm -rf " + g_dir).c_str());
  }

  void SetUp() override { MakeDriver(drv); }
  void TearDown() override { g_failed = g_failed || HasFailure(); }

  // Connects as the test user; the cipher in use, or "ERROR: <result> <message>".
  std::string Cipher(const TlsServer &server, bool encrypt, const std::string &trustedCa) {
    if (server.port == 0) return "ERROR: server did not start";
    setenv("SSL_CERT_FILE", (g_dir + "/" + trustedCa + ".pem").c_str(), 1);
    Connection conn;
    MakeConnection(drv, conn);
    EXPECT_EQ(conn.p->setOption(eConnEncrypted, encrypt), 0);
    SQLResult rc = conn.ConnectTo("127.0.0.1", server.port, "zeltest", server.password, "zeltest");
    if (rc != 0) return "ERROR: " + std::to_string(rc) + " " + conn.ErrorMessage();
    return QueryValue(conn.Handle(), "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                     "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
  }

  static TlsServer good_, misnamed_;
  Driver drv;
};

TlsServer TlsTest::good_, TlsTest::misnamed_;

TEST_F(TlsTest, AnEncryptedConnectionIsEncryptedAndVerified) {
  std::string cipher = Cipher(Good(), true, "ca");
  EXPECT_EQ(cipher.find("ERROR"), std::string::npos) << cipher;
  EXPECT_FALSE(cipher.empty()) << "no cipher: the login went out in the clear";
}

TEST_F(TlsTest, WithoutEncryptionTheTlsServerStillAnswers) {
  EXPECT_EQ(Cipher(Good(), false, "ca"), "");
}

TEST_F(TlsTest, UnverifiedServersAreRefused) {
  struct Case {
    const char *name;
    const TlsServer *server;
    const char *trustedCa;
  } cases[] = {
      {"certificate from an unknown CA", &Good(), "other-ca"},
      {"certificate for another address", &Misnamed(), "ca"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = Cipher(*c.server, true, c.trustedCa);
    EXPECT_EQ(result.rfind("ERROR: 12 ", 0), 0u) << result;
    // The library's own words, not a handshake the server could not read.
    EXPECT_NE(result.find("SSL"), std::string::npos) << result;
  }
}

TEST_F(TlsTest, AServerWithoutTlsIsRefused) {
  const auto &shared = zeltest::server();
  TlsServer plain{"", shared.port, shared.password};
  {
    Connection probe;
    MakeConnection(drv, probe);
    ASSERT_EQ(probe.ConnectTo(shared.host, shared.port, shared.user, shared.password,
                              shared.database),
              0);
    ASSERT_NE(QueryValue(probe.Handle(), "SELECT @@have_ssl"), "YES")
        << "the shared server was expected to run without TLS";
  }
  std::string result = Cipher(plain, true, "ca");
  EXPECT_EQ(result.rfind("ERROR: 12 ", 0), 0u) << result;
  EXPECT_NE(result.find("SSL"), std::string::npos) << result;
}

}  // namespace
}  // namespace conntest
