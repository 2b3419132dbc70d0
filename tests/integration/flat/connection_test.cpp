// Connections through the exports: which connect properties take effect, nested transactions and
// their numbers, the trace callback, vendor properties, and the two-call error protocol for a
// server's error and for the adapters' own.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "flatenv.h"

namespace flattest {
namespace {

// A loaded driver and an unconnected connection.
class FlatConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    Props loader;
    LoaderProps(loader);
    unsigned short message[8];
    ASSERT_EQ(0, F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                         driver.Out()));
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  }
  // Returns the code without checking it, because several tests expect the connect to be refused.
  ZELResult Connect(Props& p) {
    return F().ZELConnection_Connect(connection, p.Count(), p.Names(), p.Values());
  }
  // One value of the server, through a command of this connection.
  std::string Query(const std::string& sql) {
    Handle command, reader;
    Wide kind("Zel.SQL"), text(sql);
    EXPECT_EQ(0, F().ZELConnection_CreateCommand(connection, kind.W(), command.Out()));
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out());
    EXPECT_EQ(0, rc) << sql << ": " << Message(command, rc);
    // A failed statement, or one without a reader, gives a text that no test expects, so the
    // caller's comparison fails too and no null reader is used.
    if (rc != 0 || reader.h == nullptr) return "<none>";
    EXPECT_EQ(0, F().ZELReader_Next(reader));
    return ValueText(reader, 0);
  }
  std::string Vendor(const std::string& name, int32_t maxLength, ZELResult rc = 0) {
    Wide n(name);
    // Room for maxLength characters, a terminator and one guard: for 5 there are 7 units, and the
    // last one must still be '#' after the call.
    std::vector<unsigned short> value(static_cast<size_t>(maxLength) + 2, '#');
    EXPECT_EQ(rc, F().ZELConnection_GetVendorProperty(connection, n.W(), value.data(), maxLength));
    EXPECT_EQ('#', value.back());
    return Narrow(value.data());
  }

  // The connection is declared after its driver, so it is destroyed first.
  Handle driver, connection;
};

TEST_F(FlatConnection, ConnectPropertiesThatTakeEffect) {
  const auto& s = zeltest::server();
  const std::string port = std::to_string(s.port);
  // Any port but the server's: 1, or 2 if the server itself listens on 1.
  const std::string wrongPort = std::to_string(s.port == 1 ? 2 : 1);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> set;
    // Removed after the additions in set. The case with keys in any case relies on Remove matching
    // the exact spelling: it adds DATABASE and takes away Database, and must still connect.
    std::vector<std::string> drop;
    ZELResult rc;
    std::string database;  // SELECT DATABASE() after connecting
  };
  const Case cases[] = {
      {"the shared server's properties", {}, {}, 0, s.database},
      {"DatabaseName before Database", {{"DatabaseName", s.database}, {"Database", "nosuch"}}, {},
       0, s.database},
      {"DatabaseName is the one used", {{"DatabaseName", "zeltest_nosuch"}}, {},
       ZEL_ERR_CONNECTFAILED, ""},
      {"no database", {}, {"Database"}, ZEL_ERR_NODATABASE, ""},
      {"Port before Server Port", {{"Server Port", wrongPort}}, {}, 0, s.database},
      {"Server Port alone", {{"Server Port", port}}, {"Port"}, 0, s.database},
      {"a wrong Server Port alone", {{"Server Port", wrongPort}}, {"Port"},
       ZEL_ERR_CONNECTFAILED, ""},
      {"Host before HostName", {{"HostName", "nosuch.invalid"}}, {}, 0, s.database},
      {"HostName alone", {{"HostName", s.host}}, {"Host"}, 0, s.database},
      {"keys in any case", {{"DATABASE", s.database}, {"PORT", port}, {"user_name", s.user}},
       {"Database", "Port", "User_Name"}, 0, s.database},
      {"a wrong password", {{"Password", s.password + "x"}}, {}, ZEL_ERR_CONNECTFAILED, ""},
      {"options the driver refuses have no effect",
       {{"Role", "r"}, {"AutoCommit", "true"}, {"SqlDialect", "3"}, {"Mars_Connection", "true"},
        {"DriverName", "MySQL"}, {"IsolationLevel", "RepeatableRead"}, {"ConnectTimeout", "5"},
        {"ConnectionString", "IgnoreUnknownSettings=1,a=b;c=d"}, {"BlobSize", "64"}, {"MaxBlobSize", "-1"}},
       {}, 0, s.database},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new connection, so nothing of the one before, such as its database, can
    // carry over.
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
    TraceLog log;
    // Set before connecting, so that the log would also show the driver calls made by the connect
    // itself.
    ASSERT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, &log, TraceLog::Callback));
    Props p;
    ConnectProps(p);
    for (const auto& kv : c.set) p.Set(kv.first, kv.second);
    for (const std::string& name : c.drop) p.Remove(name);
    ZELResult rc = Connect(p);
    ASSERT_EQ(c.rc, rc) << Message(connection, rc);
    // A missing database has its own code, apart from ZEL_ERR_CONNECTFAILED for an unknown one:
    // here the server is never tried, so there is no message either.
    if (c.rc == ZEL_ERR_NODATABASE) {
      EXPECT_TRUE(log.messages.empty()) << "refused before any driver call";
      EXPECT_EQ("", Message(connection, rc));
    }
    if (rc == 0) {
      // The server is asked, so this shows the database really in use and not just the property
      // passed in.
      EXPECT_EQ(c.database, Query("SELECT DATABASE()"));
    }
    // The log ends with this case; closing the connection still reports.
    EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, nullptr, nullptr));
  }
}

// The connection-string settings reach the connection, and a refused one gives its code and the
// connection's message through the adapter.
TEST_F(FlatConnection, ConnectionStringSettings) {
  Props p;
  ConnectProps(p);
  // The comma inside the quotes belongs to the value and the one after them separates the
  // settings. Reading a,b back shows that the command arrived whole.
  p.Set("ConnectionString", "InitCommand=\"SET @zel_flat='a,b'\",ReadTimeout=30");
  ZELResult rc = Connect(p);
  ASSERT_EQ(0, rc) << Message(connection, rc);
  EXPECT_EQ("a,b", Query("SELECT CAST(@zel_flat AS CHAR(10))"));

  // The refused setting is tried on a fresh connection; the other properties in p stay as they
  // were.
  ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  p.Set("ConnectionString", "ReadTimeout=-2");
  rc = Connect(p);
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, rc);
  EXPECT_EQ("ReadTimeout: -2 is negative; a time-out is 0 or more seconds", Message(connection, rc));
}

TEST_F(FlatConnection, CharacterSetAndCompression) {
  Props p;
  ConnectProps(p);
  // Neither the key's case nor the value's matters: COMPRESSED with TRUE turns compression on, as
  // the session status below confirms.
  p.Set("ServerCharSet", "utf8").Set("COMPRESSED", "TRUE");
  ASSERT_EQ(0, Connect(p));
  EXPECT_EQ("true", Vendor("UnicodeEncoding", 10));
  // The name utf8 is an alias of utf8mb3, and the test expects the server to report the full name.
  EXPECT_EQ("utf8mb3", Query("SELECT @@character_set_client"));
  // The session's status, not the global one, tells whether this very connection is compressed.
  EXPECT_EQ("ON", Query("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                        "WHERE VARIABLE_NAME = 'COMPRESSION'"));

  ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  // Without ServerCharSet the connection is not a Unicode one, so UnicodeEncoding turns to false.
  Props plain;
  ConnectProps(plain);
  plain.Set("compressed", "no");
  ASSERT_EQ(0, Connect(plain));
  EXPECT_EQ("false", Vendor("UnicodeEncoding", 10));
  EXPECT_EQ("OFF", Query("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                         "WHERE VARIABLE_NAME = 'COMPRESSION'"));
}

TEST_F(FlatConnection, VendorPropertiesAndIsolation) {
  Props p;
  ConnectProps(p);
  ASSERT_EQ(0, Connect(p));
  // Compared as one text, so the order of the pairs matters as well as their content.
  const std::string types =
      "{1,31},{1,0},{26,31},{26,0},{15,0},{28,0},{5,0},{6,0},{18,0},{4,0},{7,0},{10,0},{2,0},"
      "{24,0},{8,0}";
  EXPECT_EQ("MySQL", Vendor("ProductName", 40));
  // The whole value must match: three numbers with dots, then MySql, spelled differently from the
  // product name above.
  EXPECT_TRUE(std::regex_match(Vendor("ProductVersion", 40), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+ MySql")));
  EXPECT_EQ(types, Vendor("DriverDataTypes", 200));
  // A value longer than the host's room is not cut: the driver hands out none of it.
  EXPECT_EQ("", Vendor("DriverDataTypes", 5));
  // Names are matched by case, so the lower-case one is refused, and the buffer then holds the
  // name that was asked for.
  EXPECT_EQ("productname", Vendor("productname", 40, ZEL_ERR_NOTSUPPORTED));
  // More room than 16 bits can count is still room, never none.
  for (int32_t room : {32767, 40000, 65536, 70000}) {
    SCOPED_TRACE(room);
    // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, while 40000 would read as
    // -25536 if signed. The full value and the untouched guard show that the room is taken as
    // given.
    EXPECT_EQ("MySQL", Vendor("ProductName", room));
  }

  int32_t isolation = 77;
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELConnection_GetIsolation(connection, &isolation));
  EXPECT_EQ(77, isolation) << "left alone when the driver has no answer";
}

// A transaction handle points at its record, whose first four bytes are its number.
uint32_t Number(ZELTransactionHandle handle) {
  uint32_t number = 0;
  // Copying the bytes reads the number without assuming the type or the alignment of the record
  // behind the handle.
  std::memcpy(&number, handle, sizeof number);
  return number;
}

TEST_F(FlatConnection, NestedTransactionsAndTheirTrace) {
  Props p;
  ConnectProps(p);
  ASSERT_EQ(0, Connect(p));
  Handle setup;
  Wide type("Zel.SQL");
  ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), setup.Out()));
  // The table needs a transactional engine, or the rollback below could not undo the insert. Being
  // temporary, it is visible to this connection only, which Query uses too.
  Wide create("CREATE TEMPORARY TABLE flat_tx (id INT) ENGINE=InnoDB");
  void* none = nullptr;
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(setup, create.W(), &none));

  TraceLog log;
  log.answer = 2;  // cbrABORT: the driver goes on regardless
  ASSERT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, &log, TraceLog::Callback));
  ZELTransactionHandle outer = nullptr, inner = nullptr;
  // The last argument is 1 here and 0 for the inner transaction, yet both send the same
  // statements.
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(connection, &outer, 1));
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(connection, &inner, 0));
  EXPECT_EQ(1u, Number(outer));
  EXPECT_EQ(2u, Number(inner));
  // Each statement leaves two entries, its text and the client function that sends it. The inner
  // begin sends the full pair again; in MySQL a BEGIN commits the transaction already open, so the
  // nesting lives in the numbers on the client and not on the server.
  EXPECT_EQ((std::vector<std::string>{"SET AUTOCOMMIT=0", "MySQL - mysql_real_query", "BEGIN WORK",
                                       "MySQL - mysql_real_query", "SET AUTOCOMMIT=0",
                                       "MySQL - mysql_real_query", "BEGIN WORK",
                                       "MySQL - mysql_real_query"}),
            log.Texts());
  log.messages.clear();
  ASSERT_EQ(0, F().ZELConnection_Commit(connection, inner));
  // Ending the inner transaction already sends COMMIT and turns autocommit on again, although the
  // outer one has not been ended yet.
  EXPECT_EQ((std::vector<std::string>{"COMMIT", "MySQL - mysql_real_query", "SET AUTOCOMMIT=1",
                                       "MySQL - mysql_real_query"}),
            log.Texts());

  // After the inner one ended, the next is number 2 again; a rollback undoes its work.
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(connection, &inner, 0));
  EXPECT_EQ(2u, Number(inner));
  Wide insert("INSERT INTO flat_tx VALUES (1)");
  // Runs on the setup command, which belongs to the same connection and so falls inside
  // transaction 2.
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(setup, insert.W(), &none));
  ASSERT_EQ(0, F().ZELConnection_Rollback(connection, inner));
  EXPECT_EQ("0", Query("SELECT COUNT(*) FROM flat_tx"));
  ASSERT_EQ(0, F().ZELConnection_Rollback(connection, outer));

  // Without a callback nothing more is reported.
  ASSERT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, nullptr, nullptr));
  // Emptied after the callback is removed, so an entry found at the end could only come from the
  // two calls below.
  log.messages.clear();
  ASSERT_EQ(0, F().ZELConnection_BeginTransaction(connection, &outer, 0));
  ASSERT_EQ(0, F().ZELConnection_Commit(connection, outer));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(FlatConnection, DisconnectReachesTheServerOnce) {
  Props p;
  ConnectProps(p);
  TraceLog log;
  ASSERT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, &log, TraceLog::Callback));
  ASSERT_EQ(0, Connect(p));
  // Drops what the connect reported, so the list compared below holds only the disconnects.
  log.messages.clear();
  EXPECT_EQ(0, F().ZELConnection_Disconnect(connection));
  // The second call succeeds as well but has nothing left to close, so the log shows mysql_close
  // once.
  EXPECT_EQ(0, F().ZELConnection_Disconnect(connection));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_close"}), log.Texts());
  // Connecting again works on the same handle.
  ASSERT_EQ(0, Connect(p));
  EXPECT_EQ("1", Query("SELECT 1"));
  // The log is a local and the connection a member of the fixture that outlives it. Without this,
  // closing the connection would report to a log that is gone.
  EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(connection, nullptr, nullptr));
}

TEST_F(FlatConnection, ErrorMessagesThroughTheAdapters) {
  Props p;
  ConnectProps(p);
  // Without its metadata object, so that "ZEL.MetaData" is refused below.
  p.Set("ConnectionString", "MetaData=0");
  ASSERT_EQ(0, Connect(p));
  Handle command;
  Wide type("Zel.SQL");
  ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), command.Out()));

  // A server error: the code is the client library's, the text the server's.
  Wide bad("SELEC 1");
  // A marker that is not null, so the check below shows that a failed execute sets the reader to
  // null itself.
  void* reader = reinterpret_cast<void*>(0x1);
  ZELResult rc = F().ZELCommand_ExecuteImmediate(command, bad.W(), &reader);
  EXPECT_NE(0, rc);
  EXPECT_EQ(nullptr, reader);
  // Only the fixed start of the server's text is looked for, as the rest quotes the statement.
  EXPECT_NE(std::string::npos, Message(command, rc).find("You have an error in your SQL syntax"));

  // A code the adapter made itself: its own, empty message; the driver is not asked for code 0.
  void* none = reinterpret_cast<void*>(0x1);
  Wide query("Zel.Query");
  EXPECT_EQ(ZEL_ERR_BADCOMMANDTYPE, F().ZELConnection_CreateCommand(connection, query.W(), &none));
  // A refused CreateCommand leaves the caller's pointer alone, unlike the failed execute above,
  // which clears it.
  EXPECT_EQ(reinterpret_cast<void*>(0x1), none);
  EXPECT_EQ("", Message(connection, ZEL_ERR_BADCOMMANDTYPE));
  Wide meta("ZEL.MetaData");
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELConnection_CreateCommand(connection, meta.W(), &none));
  EXPECT_EQ(reinterpret_cast<void*>(0x1), none);
  EXPECT_EQ("", Message(connection, 0));

  Handle row;
  // The command has nothing prepared, so its row has no parameters and every ordinal is out of
  // range.
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELWritableRow_SetInt32(row, 3, 1)) << "nothing described";
  EXPECT_EQ("", Message(row, ZEL_ERR_OUTOFRANGE));
  int32_t t, st, sc;
  int64_t size, precision;
  BOOL32 nullable;
  // The command answers like its row: even parameter 0 does not exist before anything is prepared.
  EXPECT_EQ(ZEL_ERR_OUTOFRANGE, F().ZELCommand_GetParameterType(command, 0, &t, &st, &size,
                                                                &precision, &sc, &nullable));
  EXPECT_EQ("", Message(command, ZEL_ERR_OUTOFRANGE));

  // A refused connect: the client library's text through the connection.
  Handle other;
  ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, other.Out()));
  // One character too many makes the password wrong. The attempt uses a second connection, since
  // the first is still connected.
  p.Set("Password", zeltest::server().password + "x");
  rc = F().ZELConnection_Connect(other, p.Count(), p.Names(), p.Values());
  EXPECT_EQ(ZEL_ERR_CONNECTFAILED, rc);
  EXPECT_NE(std::string::npos, Message(other, rc).find("Access denied"));
}

}  // namespace
}  // namespace flattest
