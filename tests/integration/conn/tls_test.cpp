// Encryption against TLS servers of the test's own: a throwaway CA, server certificates for
// 127.0.0.1 and for another address, and OpenSSL pointed at a CA through SSL_CERT_FILE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "connenv.h"
#include "tlsenv.h"

namespace conntest {
namespace {

bool g_failed = false;  // keeps the folder and its logs

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TlsFolder>(zeltest::binaryDir() + "/conn_tls_" +
                                          std::to_string(getpid()));
    ASSERT_TRUE(folder_->MakeCas({"ca", "other-ca"}, "zel conn test CA"));
    ASSERT_TRUE(folder_->MakeCerts(
        {{"server", "127.0.0.1", "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1\n"},
         {"misnamed", "10.255.255.1",
          "extendedKeyUsage = serverAuth\nsubjectAltName = IP:10.255.255.1\n"}}));
  }

  // Each server starts when a test first needs it.
  static const TlsServer &Good() {
    if (good_.dir.empty()) good_ = StartTlsServer(*folder_, "good", "server");
    return good_;
  }
  static const TlsServer &Misnamed() {
    if (misnamed_.dir.empty()) misnamed_ = StartTlsServer(*folder_, "misnamed", "misnamed");
    return misnamed_;
  }

  static void TearDownTestSuite() {
    for (const TlsServer *s : {&good_, &misnamed_}) StopTlsServer(*folder_, *s);
    if (!g_failed) std::system(("rm -rf " + folder_->dir()).c_str());
    folder_.reset();
  }

  void SetUp() override { MakeDriver(drv); }
  void TearDown() override { g_failed = g_failed || HasFailure(); }

  // Connects as the test user; the cipher in use, or "ERROR: <result> <message>".
  std::string Cipher(const TlsServer &server, bool encrypt, const std::string &trustedCa) {
    if (server.port == 0) return "ERROR: server did not start";
    setenv("SSL_CERT_FILE", folder_->path(trustedCa + ".pem").c_str(), 1);
    Connection conn;
    MakeConnection(drv, conn);
    EXPECT_EQ(conn.p->setOption(eConnEncrypted, encrypt), 0);
    SQLResult rc = conn.ConnectTo("127.0.0.1", server.port, "zeltest", server.password, "zeltest");
    if (rc != 0) return "ERROR: " + std::to_string(rc) + " " + conn.ErrorMessage();
    return QueryValue(conn.Handle(), "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                     "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
  }

  static std::unique_ptr<TlsFolder> folder_;
  static TlsServer good_, misnamed_;
  Driver drv;
};

std::unique_ptr<TlsFolder> TlsTest::folder_;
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

  // Every mode refuses it, those that do not verify the server as well: the client library
  // falls back to plaintext there unless the driver checks the session after the login.
  const std::string ca = folder_->path("ca.pem");
  for (const std::string &settings : std::vector<std::string>{
           "SslMode=required", "SslMode=verify-ca,SslCa=" + ca, "SslMode=verify-full",
        "SslMode=required,SslCa=" + ca, "SslCa=" + ca, "TlsVersion=TLSv1.3"}) {
    SCOPED_TRACE(settings);
    for (bool encrypt : {false, true}) {
      Connection conn;
      MakeConnection(drv, conn);
      Wide text(settings);
      ASSERT_EQ(conn.p->setOption(eConnConnectionString, text.L()), 0);
      EXPECT_EQ(conn.p->setOption(eConnEncrypted, encrypt), 0);
      SQLResult rc = conn.ConnectTo(shared.host, shared.port, shared.user, shared.password,
                                    shared.database);
      const std::string message = conn.ErrorMessage();
      EXPECT_EQ(ZEL_ERR_CONNECTFAILED, rc)
          << "connected; cipher \""
          << (rc == 0 ? QueryValue(conn.Handle(), "SELECT VARIABLE_VALUE FROM "
                                                  "information_schema.SESSION_STATUS WHERE "
                                                  "VARIABLE_NAME = 'SSL_CIPHER'")
                      : "")
          << "\"";
      EXPECT_NE(message.find("SSL"), std::string::npos) << message;
    }
  }
}

// A streamed result cut by a disconnect on an encrypted connection: the reading is cut under
// the encryption, the reader fails rather than end as if it had every row, and the process
// lives on (nothing is written to the cut socket where a signal could end it).
TEST_F(TlsTest, AStreamCutByADisconnectFailsOnAnEncryptedConnection) {
  const TlsServer &server = Good();
  ASSERT_NE(server.port, 0u);
  setenv("SSL_CERT_FILE", folder_->path("ca.pem").c_str(), 1);
  for (objenv::Path path : {objenv::Path::kText, objenv::Path::kBinary}) {
    SCOPED_TRACE(objenv::PathName(path));
    Connection conn;
    MakeConnection(drv, conn);
    Wide settings("ResultMode=Stream");
    ASSERT_EQ(conn.p->setOption(eConnConnectionString, settings.L()), 0);
    ASSERT_EQ(conn.p->setOption(eConnEncrypted, 1), 0);
    ASSERT_EQ(conn.UsePath(path), 0);
    ASSERT_EQ(conn.ConnectTo("127.0.0.1", server.port, "zeltest", server.password, "zeltest"), 0)
        << conn.ErrorMessage();
    objenv::Command cmd(conn.p);
    objenv::Cursor cur;
    ASSERT_EQ(cmd.Run("SELECT seq, REPEAT('x', 100) FROM seq_1_to_2000000", &cur), 0)
        << cmd.Error();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(cur.p->next(), 0);
    EXPECT_EQ(conn.p->disconnect(), 0);
    EXPECT_EQ(cur.p->next(), 12);
    EXPECT_EQ(cur.p->next(), 12) << "and stays failed";
    EXPECT_NE(cmd.Error(), "");
  }
}

}  // namespace
}  // namespace conntest
