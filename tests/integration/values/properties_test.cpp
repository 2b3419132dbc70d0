// Connection properties and settings that must never be read as something else: flags in every
// word form (a security flag that is none of them refuses the connect), a Host too long to keep,
// typing errors in the connection string, and every way of asking for encryption against a
// server without TLS (the shared test server runs without it). Through the flat exports, as a
// host sets them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flatenv.h"

namespace flattest {
namespace {

struct Connect {
  TraceLog log;  // outlives the connection, whose close still traces
  Handle driver, connection;
  ZELResult rc = -1;
  std::string message;
  // The shared server's properties with these set (an empty value removes the property).
  explicit Connect(std::initializer_list<std::pair<std::string, std::string>> extra) {
    EXPECT_EQ(0, LoadDriver(driver));
    EXPECT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
    EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, &log, TraceLog::Callback));
    Props props;
    ConnectProps(props);
    for (const auto &e : extra) props.Set(e.first, e.second);
    rc = F().ZELConnection_Connect(connection, props.Count(), props.Names(), props.Values());
    if (rc != 0) message = Message(connection, rc);
  }
  // The session's cipher ("" in plaintext), read from the server.
  std::string Cipher() {
    Handle command, reader;
    Wide type("Zel.SQL");
    Wide sql("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    EXPECT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), command.Out()));
    EXPECT_EQ(0, F().ZELCommand_ExecuteImmediate(command, sql.W(), reader.Out()));
    if (reader.h == nullptr || F().ZELReader_Next(reader) != 0) return "no answer";
    return ValueText(reader, 1);
  }
  // Whether SELECT 1 went over the binary protocol.
  bool Prepared() {
    Handle command, reader;
    Wide type("Zel.SQL");
    Wide sql("SELECT 1");
    EXPECT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), command.Out()));
    EXPECT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 0));
    EXPECT_EQ(0, F().ZELCommand_Execute(command, reader.Out()));
    return log.Has("MySQL - mysql_stmt_prepare");
  }
};

TEST(Properties, FlagsTakeEveryWordAndRefuseOthers) {
  struct Case {
    const char *value;
    int prepared;  // 1, 0, or -1: refused
  } cases[] = {
      {"1", 1},     {"true", 1}, {"TRUE", 1},  {"yes", 1}, {"On", 1},    {" on ", 1},
      {"0", 0},     {"false", 0}, {"no", 0},   {"OFF", 0}, {"", 0},      {"2", -1},
      {"enabled", -1}, {"ja", -1},
  };
  for (const char *name : {"PrepareSql", "prepare sql"}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(name) + "=\"" + c.value + "\"");
      Connect conn({{name, c.value}});
      if (c.prepared < 0) {
        EXPECT_EQ(ZEL_ERR_INVALIDPARAM, conn.rc);
        EXPECT_EQ(0u, conn.message.rfind(std::string(name) + ": \"" + c.value + "\" is not a flag"))
            << conn.message;
        EXPECT_FALSE(conn.log.Has("MySQL - mysql_real_connect")) << "connected after all";
        continue;
      }
      ASSERT_EQ(0, conn.rc) << conn.message;
      EXPECT_EQ(c.prepared == 1, conn.Prepared());
    }
  }
}

TEST(Properties, BadValuesNameTheProperty) {
  struct Case {
    const char *name;
    std::string key, value;
    std::string message;  // the start of the connect's message
  } cases[] = {
      {"a Host too long to keep", "Host", std::string(256, 'h'), "Host: the value is too long"},
      {"a Host far too long", "Host", std::string(4000, 'h'), "Host: the value is too long"},
      {"a security flag that is none", "encrypted", "maybe", "encrypted: \"maybe\" is not a flag"},
      {"compression", "compressed", "y", "compressed: \"y\" is not a flag"},
      {"a number", "BlobSize", "1MB", "BlobSize: \"1MB\" is not a whole number"},
      {"a character set", "ServerCharSet", "utf-8", "ServerCharSet: \"utf-8\" is not accepted"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Connect conn({{c.key, c.value}});
    EXPECT_EQ(ZEL_ERR_INVALIDPARAM, conn.rc);
    EXPECT_EQ(0u, conn.message.rfind(c.message, 0)) << conn.message;
    EXPECT_FALSE(conn.log.Has("MySQL - mysql_real_connect")) << "connected after all";
  }
  // 255 bytes still fit: the host is tried (and not found), not dropped.
  Connect longest({{"Host", std::string(255, 'h')}, {"ConnectTimeout", "2"}});
  EXPECT_EQ(ZEL_ERR_CONNECTFAILED, longest.rc) << longest.message;
}

TEST(Properties, TyposInTheConnectionStringAreCaught) {
  struct Case {
    const char *settings;
    ZELResult rc;
    const char *message;
  } cases[] = {
      {"ReadTimout=5", ZEL_ERR_INVALIDPARAM, "ReadTimout: unknown setting; did you mean ReadTimeout?"},
      {"readtimeout=5,sslmod=required", ZEL_ERR_INVALIDPARAM,
       "sslmod: unknown setting; did you mean SslMode?"},
      {"MultiStatement=1", ZEL_ERR_INVALIDPARAM,
       "MultiStatement: unknown setting; did you mean MultiStatements?"},
      {"Frobnicate=1", ZEL_ERR_INVALIDPARAM, "Frobnicate: unknown setting"},
      {"IgnoreUnknownSettings=1,ReadTimout=5,Frobnicate=1", 0, ""},
      {"ReadTimout=5,IgnoreUnknownSettings=yes", 0, ""},
      {"IgnoreUnknownSettings=0,ReadTimout=5", ZEL_ERR_INVALIDPARAM,
       "ReadTimout: unknown setting; did you mean ReadTimeout?"},
      {"READTIMEOUT=5,MultiStatements=on,BinaryAsText=off", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    Connect conn({{"ConnectionString", c.settings}});
    EXPECT_EQ(c.rc, conn.rc) << conn.message;
    EXPECT_EQ(c.message, conn.message);
  }
}

TEST(Properties, EveryWayOfAskingForEncryptionRefusesAServerWithoutTls) {
  const std::string ca = "/etc/ssl/certs/ca-certificates.crt";
  const bool haveCa = access(ca.c_str(), R_OK) == 0;
  struct Case {
    std::string key, value;
  } cases[] = {
      {"encrypted", "true"},
      {"encrypted", "TRUE"},
      {"encrypted", "1"},
      {"encrypted", "yes"},
      {"encrypted", "on"},
      {"ConnectionString", "SslMode=required"},
      {"ConnectionString", "SslMode=REQUIRED,ReadTimeout=5"},
      {"ConnectionString", "SslMode=verify-full"},
      {"ConnectionString", "SslMode=verify-ca,SslCa=" + ca},
      {"ConnectionString", "SslCa=" + ca},
      {"ConnectionString", "SslCipher=ECDHE-RSA-AES256-GCM-SHA384"},
      {"ConnectionString", "TlsVersion=TLSv1.2"},
  };
  for (const Case &c : cases) {
    if (!haveCa && c.value.find(ca) != std::string::npos) continue;
    SCOPED_TRACE(c.key + "=" + c.value);
    Connect conn({{c.key, c.value}});
    EXPECT_EQ(ZEL_ERR_CONNECTFAILED, conn.rc) << (conn.rc == 0 ? "cipher: \"" + conn.Cipher() + "\""
                                                              : conn.message);
    EXPECT_NE(std::string::npos, conn.message.find("SSL")) << conn.message;
  }
  // Unencrypted, the same server answers.
  Connect plain({{"encrypted", "off"}});
  ASSERT_EQ(0, plain.rc) << plain.message;
  EXPECT_EQ("", plain.Cipher());
}

}  // namespace
}  // namespace flattest
