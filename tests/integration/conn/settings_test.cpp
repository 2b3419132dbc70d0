// Connection-string settings against real servers: the shared one (socket, time-outs, init
// statement, LOAD DATA LOCAL, several statements, option file, bad input) and TLS servers of the
// test's own (a throwaway CA, server certificates for 127.0.0.1 and for another address, a client
// certificate and a REQUIRE X509 user).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

#include "connenv.h"
#include "tlsenv.h"

namespace conntest {
namespace {

// A folder of the test's own under /tmp, removed at the end.
struct TempDir {
  std::string path;
  // mkdtemp writes the final name over the X's, so the template has to be a writable array. If it
  // fails, path stays empty and the destructor removes nothing.
  TempDir() {
    char tmpl[] = "/tmp/zel_conn_settings_XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf " + path).c_str());
  }
};

void WriteFile(const std::string &name, const std::string &text) { std::ofstream(name) << text; }

// Sets the connection string and connects to host and port.
SQLResult ConnectWith(Connection &conn, const std::string &settings, const std::string &host,
                      unsigned port, const std::string &user, const std::string &password,
                      const std::string &database) {
  // A value-returning function cannot use ASSERT_EQ, so a refused string is recorded and the
  // connect still runs. Even malformed settings are expected to be accepted here: their error is
  // the result of the connect.
  Wide cs(settings);
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, cs.L()), 0);
  return conn.ConnectTo(host, port, user, password, database);
}

class ConnSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDriver(drv);
    MakeConnection(drv, conn);
  }
  // Every call uses the same conn, so a test that calls it twice also checks that a connection
  // object can be connected again with other settings.
  SQLResult Connect(const std::string &settings, const std::string &host = "127.0.0.1") {
    const auto &s = zeltest::server();
    return ConnectWith(conn, settings, host, s.port, s.user, s.password, s.database);
  }
  // executeImmediate through the driver; "" or "ERROR: <code> <message>".
  // Every result of sql; the first failure, or "".
  std::string Run(const std::string &sql) {
    objenv::Command cmd(conn.p);
    SQLResult rc = cmd.Run(sql);
    // A later statement's failure comes with the result that reaches it.
    for (int i = 0; rc == 0 && i < 20; ++i) {
      objenv::Cursor next;
      rc = cmd.p->getNextCursor(next.Out());
      int32_t count = 0;
      if (rc == 0 && !next.p && cmd.p->getRowsAffected(&count) == 0 && count == -1) break;
    }
    return rc == 0 ? "" : "ERROR: " + std::to_string(rc) + " " + cmd.Error();
  }

  // Members are destroyed in reverse order: the folder first, then the connection, then the driver
  // it came from. Keep drv declared before conn.
  Driver drv;
  Connection conn;
  TempDir tmp;
};

TEST_F(ConnSettingsTest, SocketIsUsedForLocalhostAndNoHost) {
  const std::string socket = zeltest::server().socket;
  ASSERT_FALSE(socket.empty());
  // A TCP port is passed in both rounds as well, so the check on USER() shows that the socket was
  // preferred to it.
  for (const char *host : {"localhost", ""}) {
    SCOPED_TRACE(host);
    ASSERT_EQ(Connect("Socket=" + socket, host), 0) << conn.ErrorMessage();
    // The server names a socket client "localhost", a TCP one by its address.
    EXPECT_EQ(QueryValue(conn.Handle(), "SELECT SUBSTRING_INDEX(USER(), '@', -1)"), "localhost");
  }
  // A path where no socket exists has to fail and be named in the message; falling back to TCP or
  // to a default socket would connect and hide that the setting was ignored.
  ASSERT_EQ(Connect("Socket=" + tmp.path + "/none.sock", "localhost"), 12);
  EXPECT_NE(conn.ErrorMessage().find("none.sock"), std::string::npos) << conn.ErrorMessage();
}

TEST_F(ConnSettingsTest, ReadTimeoutEndsABlockedRead) {
  ASSERT_EQ(Connect("ReadTimeout=1"), 0) << conn.ErrorMessage();
  // The limit below lies between the 1 second time-out and the 5 second SLEEP: a slow machine
  // still passes, while a read that waited for the statement to finish does not.
  auto start = std::chrono::steady_clock::now();
  std::string result = Run("SELECT SLEEP(5)");
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result.rfind("ERROR: 1 ", 0), 0u) << result;
  EXPECT_NE(result.find("Lost connection"), std::string::npos) << result;
  // Well before the statement itself would end.
  EXPECT_LT(seconds, 4.5);
  // The link is already lost here, yet disconnecting must still report success.
  EXPECT_EQ(conn.p->disconnect(), 0);
}

// Reads the values back from the client library's handle, so no time-out has to be waited for. The
// two numbers differ so that a swap of read and write would show.
TEST_F(ConnSettingsTest, TimeOutsReachTheHandle) {
  ASSERT_EQ(Connect("ReadTimeout=7,WriteTimeout=9"), 0) << conn.ErrorMessage();
  const Client &c = Client::Get();
  unsigned read = 0, write = 0;
  ASSERT_EQ(c.get_option(conn.Handle(), MYSQL_OPT_READ_TIMEOUT, &read), 0);
  ASSERT_EQ(c.get_option(conn.Handle(), MYSQL_OPT_WRITE_TIMEOUT, &write), 0);
  EXPECT_EQ(read, 7u);
  EXPECT_EQ(write, 9u);
}

TEST_F(ConnSettingsTest, InitCommandRunsAtConnect) {
  // The value is in double quotes because it holds a comma, which would otherwise start the next
  // setting, and a doubled quote inside stands for one. The server receives SET @zel_init='a,b',
  // @zel_q='say "hi"'.
  ASSERT_EQ(Connect("InitCommand=\"SET @zel_init='a,b', @zel_q='say \"\"hi\"\"'\""), 0)
      << conn.ErrorMessage();
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT CONCAT(@zel_init, '|', @zel_q)"), "a,b|say \"hi\"");
  // An init statement that fails makes the whole connect fail, with the server's message passed
  // on.
  ASSERT_EQ(Connect("InitCommand=SELECT * FROM no_such_table"), 12);
  EXPECT_NE(conn.ErrorMessage().find("no_such_table"), std::string::npos) << conn.ErrorMessage();
}

TEST_F(ConnSettingsTest, LocalInfileIsOffUnlessAskedFor) {
  const std::string data = tmp.path + "/rows.txt";
  WriteFile(data, "1\n2\n3\n");
  const std::string load = "LOAD DATA LOCAL INFILE '" + data + "' INTO TABLE zel_infile";
  // The empty string checks the default, which must behave like an explicit 0.
  struct Case {
    const char *settings;
    bool loads;
  } cases[] = {{"", false}, {"LocalInfile=0", false}, {"LocalInfile=1", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    ASSERT_EQ(Connect(c.settings), 0) << conn.ErrorMessage();
    // A temporary table belongs to its session, so after each reconnect the name is free again and
    // no DROP is needed between cases.
    ASSERT_EQ(Run("CREATE TEMPORARY TABLE zel_infile (a INT)"), "");
    std::string result = Run(load);
    if (c.loads) {
      EXPECT_EQ(result, "");
      // The file holds 1, 2 and 3, so a complete load sums to 6.
      EXPECT_EQ(QueryValue(conn.Handle(), "SELECT SUM(a) FROM zel_infile"), "6");
    } else {
      EXPECT_EQ(result.rfind("ERROR: 1 ", 0), 0u) << result;
      EXPECT_NE(result.find("local infile"), std::string::npos) << result;
      // The refusal must also leave the table empty, not partly loaded.
      EXPECT_EQ(QueryValue(conn.Handle(), "SELECT COUNT(*) FROM zel_infile"), "0");
    }
  }
}

TEST_F(ConnSettingsTest, MultiStatementsLetsOneTextHoldSeveral) {
  ASSERT_EQ(Connect(""), 0) << conn.ErrorMessage();
  // Without the setting the text is refused as a whole, since the server parses it as a single
  // statement.
  EXPECT_EQ(Run("SET @zel_m=1; SET @zel_m=2").rfind("ERROR: ", 0), 0u) << "off by default";
  ASSERT_EQ(Connect("MultiStatements=1"), 0) << conn.ErrorMessage();
  EXPECT_EQ(Run("SET @zel_m=1; SET @zel_m=2"), "");
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT @zel_m"), "2");
  // A later statement that fails is reported, and the connection goes on.
  std::string result = Run("SET @zel_m=3; SELECT * FROM zel_no_such_table; SET @zel_m=4");
  EXPECT_EQ(result.rfind("ERROR: ", 0), 0u) << result;
  EXPECT_NE(result.find("zel_no_such_table"), std::string::npos) << result;
  // Works only if the failed text left no unread results on the connection; otherwise this
  // statement would be out of step with the server. Reading back 5 confirms that it really ran.
  EXPECT_EQ(Run("SET @zel_m=5"), "");
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT @zel_m"), "5");
}

TEST_F(ConnSettingsTest, AnOptionFileGroupSuppliesSocketAndInitCommand) {
  const std::string file = tmp.path + "/client.cnf";
  // The [client] group is left empty so that whatever takes effect can only have come from
  // [zeltest].
  WriteFile(file, "[client]\n"
                  "[zeltest]\n"
                  "socket=" + zeltest::server().socket + "\n"
                  "init-command=SET @zel_from_file='yes'\n");
  ASSERT_EQ(Connect("OptionFile=" + file + ",OptionGroup=zeltest", "localhost"), 0)
      << conn.ErrorMessage();
  // One value proves both keys: "yes" comes from the file's init-command, and "localhost" shows
  // that the session runs over the socket.
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT CONCAT(@zel_from_file, ' ', "
                                      "SUBSTRING_INDEX(USER(), '@', -1))"),
            "yes localhost");
  // Without the group the file's [zeltest] keys stay unread.
  ASSERT_EQ(Connect("OptionFile=" + file, "127.0.0.1"), 0) << conn.ErrorMessage();
  // User variables live as long as their session, so NULL also shows that the second connect did
  // not carry on with the first session.
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT @zel_from_file"), "NULL");

  // The library reads the file as it connects: a Socket setting wins, both init statements run,
  // the file's last.
  WriteFile(file, "[zeltest]\nsocket=" + tmp.path + "/none.sock\n"
                  "init-command=SET @zel_order=CONCAT(IFNULL(@zel_order, ''), 'file')\n");
  ASSERT_EQ(Connect("OptionFile=" + file + ",OptionGroup=zeltest,Socket=" +
                        zeltest::server().socket +
                        ",InitCommand=SET @zel_order='setting '",
                    "localhost"),
            0)
      << conn.ErrorMessage();
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT @zel_order"), "setting file");
}

TEST_F(ConnSettingsTest, AnOptionFileSuppliesThePortAndPasswordLeftOut) {
  const auto &s = zeltest::server();
  const std::string file = tmp.path + "/login.cnf";
  WriteFile(file, "[client]\nport=" + std::to_string(s.port) + "\npassword=" + s.password + "\n");
  // The host is set and connect called directly here, because the fixture's Connect always passes
  // a port and a password, the two values that must come from the file.
  Wide cs("OptionFile=" + file), host(s.host), user(s.user), none(""), wrong("zel-wrong"),
      db(s.database);
  // No Port and an empty password: the file's.
  ASSERT_EQ(conn.p->setOption(eConnConnectionString, cs.L()), 0);
  ASSERT_EQ(conn.p->setOption(eConnHostName, host.L()), 0);
  ASSERT_EQ(conn.p->connect(db.W(), user.W(), none.W()), 0) << conn.ErrorMessage();
  EXPECT_EQ(QueryValue(conn.Handle(), "SELECT @@port"), std::to_string(s.port));
  // A password given wins over the file's.
  EXPECT_EQ(conn.p->connect(db.W(), user.W(), wrong.W()), ZEL_ERR_CONNECTFAILED);
  EXPECT_NE(conn.ErrorMessage().find("Access denied"), std::string::npos) << conn.ErrorMessage();
}

// Each case must fail with its exact code and text before the client library is asked for a
// handle, and the password must appear neither in the message nor in the trace.
TEST_F(ConnSettingsTest, BadInputFailsBeforeAnythingIsSent) {
  const std::string missing = tmp.path + "/missing.pem";
  struct Case {
    std::string settings;
    SQLResult rc;
    std::string message;
  } cases[] = {
      {"ReadTimeout=soon", 9, "ReadTimeout: \"soon\" is not a whole number of seconds"},
      {"WriteTimeout=-1", 9, "WriteTimeout: -1 is negative; a time-out is 0 or more seconds"},
      {"SslMode=maybe", 9, "SslMode: \"maybe\" is not one of verify-full, verify-ca, required"},
      {"LocalInfile=perhaps", 9, "LocalInfile: \"perhaps\" is not 0 or 1"},
      {"SslCa=" + missing, 9,
       "SslCa: cannot read \"" + missing + "\": No such file or directory"},
      {"InitCommand=" + std::string(129, 'x'), 14,
       "InitCommand: the value is longer than 128 characters"},
  };
  const auto &s = zeltest::server();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    // A new connection for each case, so that a null handle means this attempt made none and not
    // that an earlier one was closed.
    Connection fresh;
    MakeConnection(drv, fresh);
    TraceLog log;
    log.Install(fresh.p, 1);
    // The code expected here is the result of connect: ConnectWith has already checked that
    // setOption took the string.
    EXPECT_EQ(ConnectWith(fresh, c.settings, s.host, s.port, s.user, s.password, s.database),
              c.rc);
    std::string message = fresh.ErrorMessage();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(message.find(s.password), std::string::npos);
    EXPECT_EQ(fresh.Handle(), nullptr) << "no handle was made";
    for (const std::string &text : log.Texts()) {
      // These two trace texts mark the creation of the handle and the connect call; seeing either
      // would mean that the settings were checked too late.
      EXPECT_NE(text, kInit);
      EXPECT_NE(text, kRealConnect);
      EXPECT_EQ(text.find(s.password), std::string::npos);
    }
  }
  // The next connect starts afresh.
  ASSERT_EQ(Connect("ReadTimeout=5"), 0) << conn.ErrorMessage();
}

// ---- TLS ------------------------------------------------------------------------------------

bool g_failed = false;  // keeps the folder and its logs

class TlsSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps runs that share the build folder apart.
    folder_ = std::make_unique<TlsFolder>(zeltest::binaryDir() + "/conn_settings_tls_" +
                                          std::to_string(getpid()));
    const TlsFolder &f = *folder_;
    std::random_device rd;
    // The alphabet has exactly 32 characters, 24 letters and 8 digits, to match the modulo. None
    // of them is a quote or a comma, so the password can be pasted into the SQL text below.
    for (int i = 0; i < 20; ++i) x509Password_ += "abcdefghijkmnpqrstuvwxyz23456789"[rd() % 32];
    ASSERT_TRUE(f.MakeCas({"ca", "other-ca"}, "zel settings test CA"));
    // The two server certificates differ only in the address they name, so a test that fails on
    // one and passes on the other isolates the host name check. The client's is marked for client
    // use.
    ASSERT_TRUE(f.MakeCerts(
        {{"server", "127.0.0.1", "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1\n"},
         {"misnamed", "10.255.255.1",
          "extendedKeyUsage = serverAuth\nsubjectAltName = IP:10.255.255.1\n"},
         {"client", "zelclient", "extendedKeyUsage = clientAuth\n"}}));
    // A CA folder as the library reads it: certificates under their subject hash.
    ASSERT_TRUE(f.Shell("mkdir cas && ln -s ../ca.pem cas/$(openssl x509 -hash -noout -in "
                        "ca.pem).0"));
    // Revocation lists of the CA: one empty, one naming the server's certificate.
    f.Write("crl.cnf", "[ca]\ndefault_ca = zel\n[zel]\ndatabase = index.txt\n"
                       "crlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 2\n"
                       "certificate = ca.pem\nprivate_key = ca.key\n");
    // openssl ca needs its database file and a starting list number to exist before the first run.
    f.Write("index.txt", "");
    f.Write("crlnumber", "01\n");
    // A list holds whatever index.txt marks as revoked when it is generated, so the empty list has
    // to be made before the revoke and the other one after it.
    ASSERT_TRUE(f.Shell("openssl ca -config crl.cnf -gencrl -out empty-crl.pem"));
    // This only records the revocation in index.txt. The server goes on presenting the same
    // certificate, and only a client given the second list refuses it.
    ASSERT_TRUE(f.Shell("openssl ca -config crl.cnf -revoke server.pem"));
    ASSERT_TRUE(f.Shell("openssl ca -config crl.cnf -gencrl -out revoked-crl.pem"));
    // The account can log in only with a client certificate. Its grant on performance_schema is
    // what lets AttributesReachTheServer read the session's attributes.
    f.Write("users.sql", "CREATE USER 'zelx509'@'%' IDENTIFIED BY '" + x509Password_ +
                             "' REQUIRE X509;\nGRANT ALL PRIVILEGES ON zeltest.* TO "
                             "'zelx509'@'%';\nGRANT SELECT ON performance_schema.* TO "
                             "'zelx509'@'%';\nFLUSH PRIVILEGES;\n");
  }

  // Started on first use and then shared by the suite; an empty dir means not started yet. A start
  // can fail and still return, so callers check that port is not 0. Performance schema is switched
  // on for the attributes test.
  static const TlsServer &Good() {
    if (good_.dir.empty())
      good_ = StartTlsServer(*folder_, "good", "server", " --performance-schema=ON",
                             Path("users.sql"));
    return good_;
  }
  static const TlsServer &Misnamed() {
    if (misnamed_.dir.empty())
      misnamed_ = StartTlsServer(*folder_, "misnamed", "misnamed", "", Path("users.sql"));
    return misnamed_;
  }

  static void TearDownTestSuite() {
    // The servers are stopped before the folder with their certificates is removed. One that no
    // test asked for is passed too, with an empty dir.
    for (const TlsServer *s : {&good_, &misnamed_}) StopTlsServer(*folder_, *s);
    if (!g_failed) std::system(("rm -rf " + folder_->dir()).c_str());
    folder_.reset();
  }

  void SetUp() override {
    MakeDriver(drv);
    // The system's trust store must not vouch for the servers: only what the settings name.
    setenv("SSL_CERT_FILE", Path("other-ca.pem").c_str(), 1);
  }
  // HasFailure speaks only for the current test, so the result is accumulated: one failure
  // anywhere in the suite keeps the folder.
  void TearDown() override { g_failed = g_failed || HasFailure(); }

  // Connects as the X509 user with the settings; the cipher in use, or "ERROR: <code> <message>".
  std::string Cipher(const TlsServer &server, const std::string &settings) {
    // This text matches no expected result, neither a cipher nor "ERROR: 12 ", so a server that
    // did not start cannot pass for a refused connection.
    if (server.port == 0) return "ERROR: server did not start";
    // A new object for each call, so no setting carries over from the previous case. It is kept in
    // the member so that a test can query the same session afterwards.
    conn = std::make_unique<Connection>();
    MakeConnection(drv, *conn);
    SQLResult rc = ConnectWith(*conn, settings, "127.0.0.1", server.port, "zelx509",
                               x509Password_, "zeltest");
    if (rc != 0) return "ERROR: " + std::to_string(rc) + " " + conn->ErrorMessage();
    // The server gives an empty SSL_CIPHER for an unencrypted session, so an empty result means
    // connected in plaintext, not an error.
    return QueryValue(conn->Handle(),
                      "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                      "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
  }

  static std::string Path(const std::string &name) { return folder_->path(name); }
  // Starts with a comma so that it can be appended to other settings; a caller that uses it alone
  // drops the comma with substr(1).
  static std::string ClientCert() {
    return ",SslCert=" + Path("client.pem") + ",SslKey=" + Path("client.key");
  }

  // Static because the folder, servers and password are made once for the suite, while each test
  // gets its own driver and connection.
  static std::unique_ptr<TlsFolder> folder_;
  static TlsServer good_, misnamed_;
  static std::string x509Password_;
  Driver drv;
  std::unique_ptr<Connection> conn;
};

std::unique_ptr<TlsFolder> TlsSettingsTest::folder_;
TlsServer TlsSettingsTest::good_, TlsSettingsTest::misnamed_;
std::string TlsSettingsTest::x509Password_;

// Building the table already starts both servers, since its rows call Good() and Misnamed(). The
// case without a client certificate expects "Access denied" because the encryption itself succeeds
// there and the account's REQUIRE X509 refuses the login.
TEST_F(TlsSettingsTest, CertificatesAndModes) {
  struct Case {
    const char *name;
    const TlsServer *server;
    std::string settings;
    const char *expected;  // "" for a cipher, else the start of the error
  } cases[] = {
      {"CA and client certificate", &Good(), "SslCa=" + Path("ca.pem") + ClientCert(), ""},
      {"CA folder", &Good(), "SslCaPath=" + Path("cas") + ClientCert(), ""},
      {"no client certificate", &Good(), "SslCa=" + Path("ca.pem"), "ERROR: 12 Access denied"},
      {"CA of someone else", &Good(), "SslCa=" + Path("other-ca.pem") + ClientCert(),
       "ERROR: 12 "},
      {"another host name, verify-full", &Misnamed(), "SslCa=" + Path("ca.pem") + ClientCert(),
       "ERROR: 12 "},
      {"another host name, verify-ca", &Misnamed(),
       "SslMode=verify-ca,SslCa=" + Path("ca.pem") + ClientCert(), ""},
      {"required, no CA given", &Good(), "SslMode=required" + ClientCert(), ""},
      {"default verification, no CA given", &Good(), ClientCert().substr(1), "ERROR: 12 "},
      {"revocation list without the server", &Good(),
       "SslCa=" + Path("ca.pem") + ",SslCrl=" + Path("empty-crl.pem") + ClientCert(), ""},
      {"revocation list naming the server", &Good(),
       "SslCa=" + Path("ca.pem") + ",SslCrl=" + Path("revoked-crl.pem") + ClientCert(),
       "ERROR: 12 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = Cipher(*c.server, c.settings);
    // An empty expectation means the connect must succeed and be encrypted. Both checks are
    // needed, because a plaintext session returns an empty string, which holds no "ERROR" either.
    if (c.expected[0] == 0) {
      EXPECT_EQ(result.find("ERROR"), std::string::npos) << result;
      EXPECT_FALSE(result.empty()) << "not encrypted";
    } else {
      // rfind with position 0 matches only at the very start of the result.
      EXPECT_EQ(result.rfind(c.expected, 0), 0u) << result;
    }
  }
}

TEST_F(TlsSettingsTest, CipherAndProtocolVersion) {
  // The version is pinned along with the cipher because this suite belongs to TLS 1.2; a session
  // negotiated at 1.3 would use one of that version's own suites.
  std::string result =
      Cipher(Good(), "SslCa=" + Path("ca.pem") + ClientCert() +
                         ",TlsVersion=TLSv1.2,SslCipher=ECDHE-RSA-AES128-GCM-SHA256");
  EXPECT_EQ(result, "ECDHE-RSA-AES128-GCM-SHA256");
  // Uses the connection that Cipher left in conn, so the version is that of the session just
  // checked.
  EXPECT_EQ(QueryValue(conn->Handle(), "SELECT VARIABLE_VALUE FROM "
                                       "information_schema.SESSION_STATUS WHERE VARIABLE_NAME "
                                       "= 'SSL_VERSION'"),
            "TLSv1.2");
}

TEST_F(TlsSettingsTest, AttributesReachTheServer) {
  const TlsServer &server = Good();
  // Cipher is not used here, so its check for a server that failed to start is repeated.
  ASSERT_NE(server.port, 0u);
  conn = std::make_unique<Connection>();
  MakeConnection(drv, *conn);
  Wide app("zelapp"), host("buildbox");
  // The two driver options surface under other names on the server: the application name as
  // program_name, the client host name as _client_host.
  ASSERT_EQ(conn->p->setOption(eConnClientAppName, app.L()), 0);
  ASSERT_EQ(conn->p->setOption(eConnClientHostName, host.L()), 0);
  // Semicolons separate the attributes and the first colon ends a name, so stage:a:b gives stage
  // the value a:b.
  ASSERT_EQ(ConnectWith(*conn, "SslCa=" + Path("ca.pem") + ClientCert() +
                                   ",ConnectAttributes=team:billing;stage:a:b",
                        "127.0.0.1", server.port, "zelx509", x509Password_, "zeltest"),
            0)
      << conn->ErrorMessage();
  // The name list filters out attributes the client library adds by itself, and sorting by name
  // makes the joined text predictable.
  EXPECT_EQ(QueryValue(conn->Handle(),
                       "SELECT GROUP_CONCAT(ATTR_NAME, '=', ATTR_VALUE ORDER BY ATTR_NAME) FROM "
                       "performance_schema.session_connect_attrs WHERE PROCESSLIST_ID = "
                       "CONNECTION_ID() AND ATTR_NAME IN ('program_name', '_client_host', "
                       "'team', 'stage')"),
            "_client_host=buildbox,program_name=zelapp,stage=a:b,team=billing");
}

}  // namespace
}  // namespace conntest
