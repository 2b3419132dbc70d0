// The connection on the real server: connect, character sets, time-out, compression,
// transactions with their trace, server version, vendor properties, names and options.
#include <gtest/gtest.h>

#include <string.h>

#include "connenv.h"

namespace conntest {
namespace {

// Well above 4 GB, so a context cut to 32 bits shows.
const LONGP kContext = 0x123456789ABCLL;

// Gives each test a new driver and a connection that is not yet connected, so options can be set
// before conn.Connect. The helpers look from two sides: Server asks the server itself over the
// native handle, while Vendor and Number ask the driver through getOption. Comparing the two shows
// whether a setting really arrived.
class ConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDriver(drv);
    MakeConnection(drv, conn);
  }
  std::string Server(const std::string &sql) { return QueryValue(conn.Handle(), sql); }
  // The buffer works both ways: the property's name goes in and its value comes back in the same
  // place. When the driver refuses the name, the buffer still holds it, so the refused cases
  // expect the name itself as the result.
  std::string Vendor(const std::string &name, short maxLen = 128, SQLResult expected = 0) {
    // The adapter's buffer: room for the name or maxLen units, and a terminator.
    Wide w(name);
    std::vector<unsigned short> buffer(std::max<size_t>(w.s.size(), maxLen) + 1, 0);
    memcpy(buffer.data(), w.W(), w.s.size() * 2);
    EXPECT_EQ(conn.p->getOption(eConnGetVendorProperty, reinterpret_cast<pLONGP>(buffer.data()),
                                maxLen, nullptr),
              expected);
    return Narrow(buffer.data());
  }
  LONGP Number(eSQLConnectOption option) {
    // An unlikely start value, so an option that returns 0 without writing anything fails the
    // comparison.
    LONGP value = -77;
    short len = 0;
    EXPECT_EQ(conn.p->getOption(option, &value, 8, &len), 0);
    return value;
  }
  // Declared before conn and therefore destroyed after it, since members are destroyed in reverse
  // order.
  Driver drv;
  Connection conn;
};

// Runs the handle through its whole life: connect, connect again without a disconnect between,
// disconnect, and a disconnect with nothing left to close, which must also return 0.
TEST_F(ConnTest, ConnectsWithUserAndPassword) {
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0) << conn.ErrorMessage();
  LONGP handle = 0;
  short len = 0;
  ASSERT_EQ(conn.p->getOption(eConnNativeHandle, &handle, 8, &len), 0);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(len, static_cast<short>(sizeof(MYSQL)));
  // CURRENT_USER() gives the account as user@host, so the part before the @ is compared.
  EXPECT_EQ(Server("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"), s.user);
  EXPECT_EQ(Server("SELECT DATABASE()"), s.database);

  // A second connect replaces the handle.
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  EXPECT_EQ(Server("SELECT 1"), "1");

  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(conn.Handle(), nullptr);
  EXPECT_EQ(conn.p->disconnect(), 0);
}

// A failed connect must keep its handle, because the library stores the error message there. The
// message can be read until disconnect drops the handle; after that it is empty.
TEST_F(ConnTest, WrongPasswordGivesTwelveAndTheLibrarysMessage) {
  TraceLog log;
  log.Install(conn.p, kContext);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password + "-wrong"), 12);
  MYSQL *handle = conn.Handle();
  ASSERT_NE(handle, nullptr) << "the handle stays for the message";
  std::string library = Client::Get().error(handle);
  EXPECT_NE(library.find("Access denied"), std::string::npos) << library;

  // Drops the records of the connect, so that the list below holds just what reading the message
  // traces: one kError.
  log.Clear();
  EXPECT_EQ(conn.ErrorMessage(), library);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{kError});

  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(conn.Handle(), nullptr);
  // No handle, no message, and nothing asked of the library.
  log.Clear();
  EXPECT_EQ(conn.ErrorMessage(), "");
  EXPECT_TRUE(log.records.empty());
}

// The overload without arguments returns 21 and must not leave a handle behind.
TEST_F(ConnTest, ConnectWithoutArgumentsIsNotSupported) {
  EXPECT_EQ(conn.p->connect(), 21);
  EXPECT_EQ(conn.Handle(), nullptr);
}

// Follows a configured name to three places: the driver's unicode flag, the server's session
// variables and the library's own character set. Upper and lower case are treated alike, and utf8
// arrives as utf8mb3.
TEST_F(ConnTest, CharacterSetReachesLibraryAndServer) {
  struct Case {
    const char *configured;  // null: none set
    LONGP unicode;
    const char *onServer;
  } cases[] = {
      {nullptr, 0, "latin1"}, {"latin1", 0, "latin1"},   {"utf8", 1, "utf8mb3"},
      {"UTF8", 1, "utf8mb3"}, {"utf8mb4", 1, "utf8mb4"}, {"Utf8Mb3", 1, "utf8mb3"},
      {"gbk", 0, "gbk"},
  };
  const auto &s = zeltest::server();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.configured ? c.configured : "none");
    // Every case needs its own connection, because the unicode flag stays on once a utf8 name was
    // set: on a shared one the gbk case would read 1 instead of 0.
    Connection other;
    MakeConnection(drv, other);
    if (c.configured) {
      Wide name(c.configured);
      ASSERT_EQ(other.p->setOption(eConnServerCharSet, name.L()), 0);
    }
    // Read before the connect, so the flag must follow from the configured name alone, without an
    // answer from the server.
    LONGP unicode = -1;
    short len = 0;
    ASSERT_EQ(other.p->getOption(eConnUnicodeEnabled, &unicode, 8, &len), 0);
    EXPECT_EQ(unicode, c.unicode);
    ASSERT_EQ(other.Connect(s.user, s.password), 0) << other.ErrorMessage();
    EXPECT_EQ(QueryValue(other.Handle(), "SELECT @@character_set_client"), c.onServer);
    EXPECT_EQ(QueryValue(other.Handle(), "SELECT @@character_set_results"), c.onServer);
    // The library escapes for the same set the server reads.
    EXPECT_STREQ(Client::Get().character_set_name(other.Handle()), c.onServer);
  }
}

TEST_F(ConnTest, EscapingKnowsAMultiByteCharacterSet) {
  Wide gbk("gbk");
  ASSERT_EQ(conn.p->setOption(eConnServerCharSet, gbk.L()), 0);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  // 0xBF before a quote: escaped as single bytes it becomes the GBK character 0xBF5C, which
  // swallows the backslash and frees the quote.
  const std::string value = "\xbf' OR 1=1 -- ";
  // The library's escape function needs twice the length plus one for the terminator: 13 bytes of
  // value take a buffer of 27.
  std::vector<char> escaped(value.size() * 2 + 1);
  Client::Get().real_escape_string(conn.Handle(), escaped.data(), value.data(), value.size());
  // The hex text has 26 digits, the same 13 bytes that went in. The quote, 27 after BF, therefore
  // stayed data and did not end the literal.
  EXPECT_EQ(Server("SELECT HEX('" + std::string(escaped.data()) + "')"),
            "BF27204F5220313D31202D2D20");
}

// Setting latin1 after utf8 succeeds but leaves the flag at 1. Both ways of asking, the number
// option and the vendor property, must agree on that.
TEST_F(ConnTest, UnicodeFlagIsNeverTurnedOffAgain) {
  Wide utf8("utf8"), latin1("latin1");
  ASSERT_EQ(conn.p->setOption(eConnServerCharSet, utf8.L()), 0);
  ASSERT_EQ(conn.p->setOption(eConnServerCharSet, latin1.L()), 0);
  EXPECT_EQ(Number(eConnUnicodeEnabled), 1);
  EXPECT_EQ(Vendor("UnicodeEncoding"), "true");
}

// Setting gbk first gives the refusals something to damage. Names with characters that are not
// allowed give 9, a name that is too long gives 101, and the connect at the end shows gbk still in
// force.
TEST_F(ConnTest, RefusedCharacterSetNamesChangeNothing) {
  Wide gbk("gbk");
  ASSERT_EQ(conn.p->setOption(eConnServerCharSet, gbk.L()), 0);
  struct Case {
    const char *name;
    SQLResult result;
  } cases[] = {
      {"latin1; DROP TABLE conn_x", 9}, {"utf8'", 9}, {"utf8 ", 9}, {"utf-8", 9},
      {"abcdefghijklmnopqrstuvwxyz01234", 101},  // 31 bytes
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Wide name(c.name);
    EXPECT_EQ(conn.p->setOption(eConnServerCharSet, name.L()), c.result);
  }
  EXPECT_EQ(conn.p->setOption(eConnServerCharSet, 0), 9);
  // 30 bytes is the longest name taken.
  Connection other;
  // This connection is never opened: the name is no real character set, and the test is about the
  // length check in setOption.
  MakeConnection(drv, other);
  Wide longest("abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(other.p->setOption(eConnServerCharSet, longest.L()), 0);

  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  EXPECT_EQ(Server("SELECT @@character_set_client"), "gbk");
  EXPECT_EQ(Number(eConnUnicodeEnabled), 0);
}

// The first pass sets nothing and expects the default of 20, the second sets 7. Each value is
// checked in the driver and then in the library's handle after the connect.
TEST_F(ConnTest, ConnectTimeOutReachesTheLibrary) {
  const auto &s = zeltest::server();
  EXPECT_EQ(Number(eConnTimeOut), 20);
  for (LONGP seconds : {LONGP(0), LONGP(7)}) {
    SCOPED_TRACE(seconds);
    if (seconds) {
      ASSERT_EQ(conn.p->setOption(eConnTimeOut, seconds), 0);
    }
    LONGP expected = seconds ? seconds : 20;
    EXPECT_EQ(Number(eConnTimeOut), expected);
    ASSERT_EQ(conn.Connect(s.user, s.password), 0);
    unsigned timeout = 0;
    ASSERT_EQ(Client::Get().get_option(conn.Handle(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout), 0);
    EXPECT_EQ(timeout, static_cast<unsigned>(expected));
  }
}

// The library counts the time-out in milliseconds in an int: a value it would overflow is cut to
// the largest it handles, a negative one is the default; 0 stays the library's own meaning.
TEST_F(ConnTest, ConnectTimeOutStaysInTheLibrarysRange) {
  const auto &s = zeltest::server();
  // The limit is the largest number of whole seconds whose milliseconds fit an int: 2147483 gives
  // 2147483000, below 2147483647, while 2147484 would give 2147484000.
  struct Case {
    LONGP set;
    LONGP expected;
  } cases[] = {{-1, 20},          {INT64_MIN, 20},          {0, 0},
               {2147483, 2147483}, {2147484, 2147483},      {LONGP(4294967295u), 2147483},
               {INT64_MAX, 2147483}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(conn.p->setOption(eConnTimeOut, c.set), 0);
    EXPECT_EQ(Number(eConnTimeOut), c.expected);
    ASSERT_EQ(conn.Connect(s.user, s.password), 0);
    // Starts at a value no case expects, so that the case of 0 cannot pass just because nothing
    // was written.
    unsigned timeout = 99;
    ASSERT_EQ(Client::Get().get_option(conn.Handle(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout), 0);
    EXPECT_EQ(timeout, static_cast<unsigned>(c.expected));
  }
}

TEST_F(ConnTest, CompressionIsAskedForWhenSet) {
  const auto &s = zeltest::server();
  for (LONGP compress : {LONGP(0), LONGP(1)}) {
    SCOPED_TRACE(compress);
    // Compression is agreed during the handshake, so each value is set before a new connect. The
    // answer comes from the server's session status, not from the driver.
    ASSERT_EQ(conn.p->setOption(eConnCompressed, compress), 0);
    ASSERT_EQ(conn.Connect(s.user, s.password), 0);
    EXPECT_EQ(Server("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                     "WHERE VARIABLE_NAME = 'COMPRESSION'"),
              compress ? "ON" : "OFF");
  }
}

// Checks each operation twice: by its trace, which must list the statements in the order sent, and
// by what the server then holds. The log is cleared before each operation, so a list contains the
// records of that one alone.
TEST_F(ConnTest, TransactionsSendTheirStatementsAndTraceThemInOrder) {
  TraceLog log;
  log.Install(conn.p, kContext);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{kInit, kRealConnect}));
  // A temporary table belongs to its session, so the checks must run on the same handle as the
  // transaction. InnoDB is needed because a rollback has no effect on a table without
  // transactions.
  ASSERT_EQ(Server("CREATE TEMPORARY TABLE conn_tx (id INT) ENGINE=InnoDB"), "");

  // The isolation level asked for never reaches the server.
  TransactionDesc tx = {1, 0, xilDIRTYREAD, 0};
  // The driver gets the descriptor's address as a number, so tx has to outlive the calls that use
  // id.
  const ULONGP id = reinterpret_cast<ULONGP>(&tx);
  const std::string isolation = Server("SELECT @@tx_isolation");
  // Each statement leaves two records: its text, then kRealQuery for the library call that sends
  // it.
  const std::vector<std::string> begin = {"SET AUTOCOMMIT=0", kRealQuery, "BEGIN WORK", kRealQuery};

  log.Clear();
  ASSERT_EQ(conn.p->beginTransaction(id), 0);
  EXPECT_EQ(log.Texts(), begin);
  EXPECT_EQ(Server("SELECT @@autocommit"), "0");
  EXPECT_EQ(Server("SELECT @@tx_isolation"), isolation);
  ASSERT_EQ(Server("INSERT INTO conn_tx VALUES (1)"), "");
  log.Clear();
  ASSERT_EQ(conn.p->rollback(id), 0);
  // ROLLBACK has to come before SET AUTOCOMMIT=1, because switching autocommit on inside an open
  // transaction commits it, and the inserted row would stay.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"ROLLBACK", kRealQuery, "SET AUTOCOMMIT=1", kRealQuery}));
  EXPECT_EQ(Server("SELECT COUNT(*) FROM conn_tx"), "0");
  EXPECT_EQ(Server("SELECT @@autocommit"), "1");

  ASSERT_EQ(conn.p->beginTransaction(id), 0);
  ASSERT_EQ(Server("INSERT INTO conn_tx VALUES (2)"), "");
  log.Clear();
  log.answer = cbrABORT;  // the callback's answer stops nothing
  ASSERT_EQ(conn.p->commit(id), 0);
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"COMMIT", kRealQuery, "SET AUTOCOMMIT=1", kRealQuery}));
  // One row, not two: the first insert was rolled back and only the value 2 was committed.
  EXPECT_EQ(Server("SELECT COUNT(*) FROM conn_tx"), "1");
  EXPECT_EQ(Server("SELECT @@autocommit"), "1");

  // The log was last cleared before the commit. The statement texts must carry traceTRANSACT and
  // the library calls traceQEXECUTE, each with the full context value given at Install.
  for (const TraceRecord &r : log.records) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.category, r.text == kRealQuery ? traceQEXECUTE : traceTRANSACT);
    EXPECT_EQ(r.context, kContext);
    EXPECT_EQ(r.totalLen, 0);
  }

  log.Clear();
  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{kClose});

  // Removed, the callback hears nothing more.
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  // The callback and its context are two options and are removed one by one. The begin and
  // disconnect that follow would otherwise leave records.
  ASSERT_EQ(conn.p->setOption(eConnCallBack, 0), 0);
  ASSERT_EQ(conn.p->setOption(eConnCallBackInfo, 0), 0);
  log.Clear();
  EXPECT_EQ(conn.p->beginTransaction(id), 0);
  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_TRUE(log.records.empty());
}

// Without a connect there is no handle to send anything on, and all three operations answer 4.
TEST_F(ConnTest, TransactionsWithoutAHandleGiveFour) {
  TransactionDesc tx = {};
  const ULONGP id = reinterpret_cast<ULONGP>(&tx);
  EXPECT_EQ(conn.p->beginTransaction(id), 4);
  EXPECT_EQ(conn.p->commit(id), 4);
  EXPECT_EQ(conn.p->rollback(id), 4);
}

// Each operation sends two statements, and the second must not follow when the first fails. For
// begin, the trace may show SET AUTOCOMMIT=0 and its library call, but no BEGIN WORK.
TEST_F(ConnTest, AFailedTransactionStatementEndsTheOperation) {
  struct Case {
    const char *name;
    SQLResult (SQLConnection::*op)(ULONGP);
    const char *first;
  } cases[] = {{"begin", &SQLConnection::beginTransaction, "SET AUTOCOMMIT=0"},
               {"commit", &SQLConnection::commit, "COMMIT"},
               {"rollback", &SQLConnection::rollback, "ROLLBACK"}};
  const auto &s = zeltest::server();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Connection victim;
    MakeConnection(drv, victim);
    ASSERT_EQ(victim.Connect(s.user, s.password), 0);
    // The server drops the connection under the driver's feet.
    unsigned long thread = Client::Get().thread_id(victim.Handle());
    ASSERT_EQ(AdminExec("KILL " + std::to_string(thread)), "");
    TraceLog log;
    log.Install(victim.p, 1);
    TransactionDesc tx = {};
    // Any error will do: the test fixes no particular code for a lost connection.
    EXPECT_NE((victim.p->*c.op)(reinterpret_cast<ULONGP>(&tx)), 0);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{c.first, kRealQuery}));
    // log is declared after victim and is destroyed first, so the callback is taken off while log
    // still exists.
    EXPECT_EQ(victim.p->setOption(eConnCallBack, 0), 0);
  }
}

// Before the connect there is no server to ask, which gives result 4.
TEST_F(ConnTest, ServerVersionText) {
  EXPECT_EQ(Vendor("ProductVersion", 128, 4), "ProductVersion") << "buffer unchanged";
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  unsigned long v = Client::Get().get_server_version(conn.Handle());
  // The library packs the version into one number: 100611 is 10 * 10000 + 6 * 100 + 11 and becomes
  // "10.6.11 MySql".
  std::string expected = std::to_string(v / 10000) + "." + std::to_string(v % 10000 / 100) + "." +
                         std::to_string(v % 100) + " MySql";
  EXPECT_EQ(Vendor("ProductVersion"), expected);
  EXPECT_EQ(Vendor("ProductVersion", static_cast<short>(expected.size())), expected);
  // One unit short gives an empty text with result 0, not an error, so a caller has to look at the
  // text to notice.
  EXPECT_EQ(Vendor("ProductVersion", static_cast<short>(expected.size() - 1)), "");
}

// Property names must match exactly, including case and trailing blanks. maxLen counts units
// without the terminator: "MySQL" fits in 5, and 4 yields an empty text.
TEST_F(ConnTest, VendorProperties) {
  const std::string types =
      "{1,31},{1,0},{26,31},{26,0},{15,0},{28,0},{5,0},{6,0},{18,0},{4,0},{7,0},{10,0},{2,0},"
      "{24,0},{8,0}";
  // Ties the list to the limits used below: 98 must be just enough and 97 one too few.
  ASSERT_EQ(types.size(), 98u);
  struct Case {
    const char *name;
    short maxLen;
    SQLResult result;
    std::string value;
  } cases[] = {
      {"ProductName", 128, 0, "MySQL"},
      {"ProductName", 5, 0, "MySQL"},
      {"ProductName", 4, 0, ""},
      {"productname", 128, 5, "productname"},
      {"ProductName ", 128, 5, "ProductName "},
      {"Unknown", 128, 5, "Unknown"},
      {"UnicodeEncoding", 128, 0, "false"},
      {"DriverDataTypes", 128, 0, types},
      {"DriverDataTypes", 98, 0, types},
      // Too long for the caller's buffer: not written at all.
      {"DriverDataTypes", 97, 0, ""},
      {"DriverDataTypes", 20, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxLen));
    EXPECT_EQ(Vendor(c.name, c.maxLen, c.result), c.value);
  }
  Wide utf8("utf8");
  ASSERT_EQ(conn.p->setOption(eConnServerCharSet, utf8.L()), 0);
  EXPECT_EQ(Vendor("UnicodeEncoding"), "true");
}

// The four texts the driver keeps for a qualified name, in the order in which ReadNames fetches
// them and the case tables list them.
struct NameParts {
  std::string qualified, catalog, schema, object;
};

// Reads the whole name and its three parts back through getOption. The reported length is in bytes
// without the terminator, so "tab" must give 6.
NameParts ReadNames(SQLConnection *conn) {
  NameParts parts;
  std::string *fields[] = {&parts.qualified, &parts.catalog, &parts.schema, &parts.object};
  eSQLConnectOption options[] = {eConnQualifiedName, eConnCatalogName, eConnSchemaName,
                                 eConnObjectName};
  for (int i = 0; i < 4; ++i) {
    unsigned short buffer[300];
    short len = -1;
    EXPECT_EQ(conn->getOption(options[i], reinterpret_cast<pLONGP>(buffer), 257, &len), 0);
    *fields[i] = Narrow(buffer);
    EXPECT_EQ(len, static_cast<short>(2 * fields[i]->size()));
  }
  return parts;
}

// The first two dots split and the rest belongs to the object: "a.b.c.d" gives a, b and "c.d".
// With a single dot the parts are schema and object, and the catalog stays empty.
TEST_F(ConnTest, QualifiedNamesSplitAtDots) {
  struct Case {
    const char *text;
    NameParts parts;
  } cases[] = {
      {"db1.sch.tab", {"db1.sch.tab", "db1", "sch", "tab"}},
      {"sch.tab", {"sch.tab", "", "sch", "tab"}},
      {"tab", {"tab", "", "", "tab"}},
      {"a.b.c.d", {"a.b.c.d", "a", "b", "c.d"}},
      {"`my.db`.tab", {"`my.db`.tab", "`my", "db`", "tab"}},  // quotes are not recognised
      {"", {"", "", "", ""}},
      {"..", {"..", "", "", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Wide text(c.text);
    // All cases use the same connection, so a shorter name must also clear what the last one left:
    // after "db1.sch.tab", "sch.tab" has to read back an empty catalog.
    ASSERT_EQ(conn.p->setOption(eConnQualifiedName, text.L()), 0);
    NameParts got = ReadNames(conn.p);
    EXPECT_EQ(got.qualified, c.parts.qualified);
    EXPECT_EQ(got.catalog, c.parts.catalog);
    EXPECT_EQ(got.schema, c.parts.schema);
    EXPECT_EQ(got.object, c.parts.object);
  }
}

// A part may have 31 units; 32 are refused with 14 wherever the part stands. The old name must
// survive whole, even when an earlier part of the refused text, such as "db", was acceptable.
TEST_F(ConnTest, RefusedQualifiedNamesChangeNothing) {
  Wide before("db1.sch.tab");
  ASSERT_EQ(conn.p->setOption(eConnQualifiedName, before.L()), 0);
  const std::string part31(31, 'p'), part32(32, 'p');
  struct Case {
    std::string text;
    SQLResult result;
  } cases[] = {
      {std::string(257, 'q'), 14},
      {part32, 14},
      {part32 + ".tab", 14},
      {"db." + part32 + ".tab", 14},
      {part32 + ".sch.tab", 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Wide text(c.text);
    EXPECT_EQ(conn.p->setOption(eConnQualifiedName, text.L()), c.result);
    NameParts got = ReadNames(conn.p);
    EXPECT_EQ(got.qualified, "db1.sch.tab");
    EXPECT_EQ(got.catalog, "db1");
    EXPECT_EQ(got.schema, "sch");
    EXPECT_EQ(got.object, "tab");
  }
  EXPECT_EQ(conn.p->setOption(eConnQualifiedName, 0), 9);
  // The longest parts taken.
  Wide longest(part31 + "." + part31 + "." + part31);
  EXPECT_EQ(conn.p->setOption(eConnQualifiedName, longest.L()), 0);
  EXPECT_EQ(ReadNames(conn.p).object, part31);
}

// For the plain names maxLen counts units: "tab" fits in 3 and not in 2. A text that does not fit
// leaves an empty text and length 0, while the call still returns 0.
TEST_F(ConnTest, NameTextsAreWrittenOnlyWhenTheyFit) {
  Wide name("sch.tab");
  ASSERT_EQ(conn.p->setOption(eConnQualifiedName, name.L()), 0);
  struct Case {
    eSQLConnectOption option;
    short maxLen;
    std::string text;
    short len;
  } cases[] = {
      {eConnObjectName, 3, "tab", 6},        {eConnObjectName, 2, "", 0},
      {eConnSchemaName, 3, "sch", 6},        {eConnQualifiedName, 6, "", 0},
      {eConnQualifiedName, 7, "sch.tab", 14},
      // Room for the name and two quote characters in bytes.
      {eConnQuotedObjectName, 6, "tab", 6},  {eConnQuotedObjectName, 5, "", 0},
      {eConnQuotedObjectName, 0, "", 0},     {eConnQuotedObjectName, -4, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.maxLen));
    unsigned short buffer[64];
    // Filled with a pattern, so an empty result proves that a terminator was written; len starts
    // at -1 for the same reason.
    memset(buffer, 0xAA, sizeof buffer);
    short len = -1;
    EXPECT_EQ(conn.p->getOption(c.option, reinterpret_cast<pLONGP>(buffer), c.maxLen, &len), 0);
    EXPECT_EQ(Narrow(buffer), c.text);
    EXPECT_EQ(len, c.len);
  }
}

// Here maxLen counts bytes, unlike the plain name options: "dbserver" has 8 units and needs 16, so
// 15 gives an empty text. The length is reported as 16 even then, where the name options report 0.
TEST_F(ConnTest, HostNameAndPort) {
  Wide host("dbserver");
  ASSERT_EQ(conn.p->setOption(eConnHostName, host.L()), 0);
  struct Case {
    short maxLen;
    std::string text;
  } cases[] = {{16, "dbserver"}, {15, ""}, {0, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maxLen);
    unsigned short buffer[64];
    memset(buffer, 0xAA, sizeof buffer);
    short len = -1;
    EXPECT_EQ(conn.p->getOption(eConnHostName, reinterpret_cast<pLONGP>(buffer), c.maxLen, &len),
              0);
    EXPECT_EQ(Narrow(buffer), c.text);
    EXPECT_EQ(len, 16) << "the length of the text, written or not";
  }

  // Refused texts leave the earlier values in force.
  Wide tooLong(std::string(256, 'h')), longest(std::string(255, 'h'));
  EXPECT_EQ(conn.p->setOption(eConnHostName, tooLong.L()), 101);
  EXPECT_EQ(conn.p->setOption(eConnHostName, 0), 9);
  unsigned short buffer[300];
  short len = 0;
  // The limit of 600 is the size in bytes of the 300 units.
  ASSERT_EQ(conn.p->getOption(eConnHostName, reinterpret_cast<pLONGP>(buffer), 600, &len), 0);
  EXPECT_EQ(Narrow(buffer), "dbserver");

  const auto &s = zeltest::server();
  Wide realHost(s.host), realPort(std::to_string(s.port));
  ASSERT_EQ(conn.p->setOption(eConnHostName, realHost.L()), 0);
  ASSERT_EQ(conn.p->setOption(eConnServerPort, realPort.L()), 0);
  // The refused texts follow a good port on purpose: the connect below relies on that port still
  // being in place.
  EXPECT_EQ(conn.p->setOption(eConnServerPort, tooLong.L()), 101);
  EXPECT_EQ(conn.p->setOption(eConnServerPort, 0), 9);
  Wide db(s.database), user(s.user), password(s.password);
  EXPECT_EQ(conn.p->connect(db.W(), user.W(), password.W()), 0) << conn.ErrorMessage();

  // Used for the length limit alone: 255 units are accepted for both options, and this connection
  // is never opened.
  Connection other;
  MakeConnection(drv, other);
  EXPECT_EQ(other.p->setOption(eConnHostName, longest.L()), 0);
  EXPECT_EQ(other.p->setOption(eConnServerPort, longest.L()), 0);
}

// Starts with the defaults of a connection on which nothing was set, then tries values at the
// edges of what the options hold.
TEST_F(ConnTest, NumberOptions) {
  EXPECT_EQ(Number(eConnBlobSize), 1024);
  EXPECT_EQ(Number(eConnTimeOut), 20);
  EXPECT_EQ(Number(eConnMaxActiveComm), 1);
  EXPECT_EQ(Number(eConnUnicodeEnabled), 0);
  LONGP handle = -1;
  short len = 0;
  EXPECT_EQ(conn.p->getOption(eConnNativeHandle, &handle, 8, &len), 0);
  EXPECT_EQ(handle, 0) << "no handle before connect";
  // The length is the size of the library's structure, whether or not there is a handle yet.
  EXPECT_EQ(len, static_cast<short>(sizeof(MYSQL)));

  ASSERT_EQ(conn.p->setOption(eConnBlobSize, -1), 0);
  // The blob size is held as an unsigned 32-bit number, so -1 reads back as 4294967295.
  EXPECT_EQ(Number(eConnBlobSize), 4294967295LL);
  ASSERT_EQ(conn.p->setOption(eConnTimeOut, 0x100000005LL), 0);
  // Cutting the value to 32 bits would leave 5; the expected limit shows that the whole 64-bit
  // value is compared.
  EXPECT_EQ(Number(eConnTimeOut), 2147483) << "cut to the most the library counts";
  EXPECT_EQ(conn.p->setOption(eConnTxnIsoLevel, xilREPEATABLEREAD), 0);

  unsigned short quote[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  len = -3;
  EXPECT_EQ(conn.p->getOption(eConnObjectQuoteChar, reinterpret_cast<pLONGP>(quote), 2, &len), 0);
  EXPECT_EQ(quote[0], 0);
  EXPECT_EQ(len, -3) << "length not written";
}

// Options can work in one direction only: the native handle can be read but not set, the callback
// set but not read. Both refusals give 5.
TEST_F(ConnTest, UnhandledOptionsGiveFive) {
  for (eSQLConnectOption option :
       {eConnAutoCommit, eConnBlockingMode, eConnRoleName, eConnWaitOnLocks, eConnCommitRetain,
        eConnSQLDialect, eConnOSAuthentication, eConnTrimChar, eConnDelimIdent, eConnQuotedObjects,
        eConnDecimalSeparator, eConnTDSPacketSize, eConnMARS,
        eConnDBHostName, eConnEncryptKey, eConnNativeHandle,
        eConnUnicodeEnabled, eConnMaxActiveComm, eConnGetVendorProperty}) {
    SCOPED_TRACE(option);
    Wide text("x");
    EXPECT_EQ(conn.p->setOption(option, text.L()), 5);
  }
  for (eSQLConnectOption option :
       {eConnTxnIsoLevel, eConnCompressed, eConnEncrypted, eConnCallBack, eConnCallBackInfo,
        eConnServerCharSet, eConnServerPort, eConnSupportsParameterMetaData, eConnAutoCommit,
        eConnConnectionString, eConnEncryptKey}) {
    SCOPED_TRACE(option);
    // Known start values: a refused read must leave both the value and the length untouched.
    LONGP value = 7;
    short len = 7;
    EXPECT_EQ(conn.p->getOption(option, &value, 8, &len), 5);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(len, 7);
  }
  // The metadata object comes by default (MetaData=0 refuses it, see the metadata tests); before
  // the connect its requests find no connection.
  SQLMetaData *meta = nullptr;
  EXPECT_EQ(conn.p->getSQLMetaData(&meta), 0);
  ASSERT_NE(meta, nullptr);
  SQLCursor *cursor = nullptr;
  EXPECT_EQ(meta->getTables(nullptr, 0, &cursor), ZEL_ERR_INVALIDHNDL);
  EXPECT_EQ(cursor, nullptr);
  // The caller held the one reference, so this Release must bring the count to 0, and meta must
  // not be used afterwards.
  EXPECT_EQ(meta->Release(), 0u);
  EXPECT_EQ(conn.p->QueryInterface(GUID{}, nullptr), 0);
}

TEST_F(ConnTest, CommandsComeWithOneReferenceAndTheBlobSize) {
  EXPECT_EQ(conn.p->getSQLCommand(nullptr), 0);
  // The blob size is set before the command is created, as the command is expected to start with
  // the connection's value.
  ASSERT_EQ(conn.p->setOption(eConnBlobSize, 4096), 0);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  SQLCommand *comm = nullptr;
  ASSERT_EQ(conn.p->getSQLCommand(&comm), 0);
  ASSERT_NE(comm, nullptr);
  // The count returned is 2, so the command was handed out with one reference, which the caller
  // has to give back with the last Release.
  EXPECT_EQ(comm->AddRef(), 2u);
  EXPECT_EQ(comm->Release(), 1u);
  LONGP blobSize = 0;
  short len = 0;
  // The size is compared when the command answers this option; a command that refuses it does not
  // fail the test.
  if (comm->getOption(eCommBlobSize, &blobSize, 8, &len) == 0) {
    EXPECT_EQ(blobSize, 4096);
  }
  // The command works on this connection's handle.
  Wide sql("SELECT 1");
  SQLCursor *cur = nullptr;
  EXPECT_EQ(comm->executeImmediate(sql.W(), &cur), 0);
  // The cursor is released before the command that produced it is closed.
  if (cur) cur->Release();
  EXPECT_EQ(comm->close(), 0);
  EXPECT_EQ(comm->Release(), 0u);
}

// Checks results only, since this option cannot be read back. A null text is refused with 9, while
// an empty one is accepted, and the last call leaves a text in place for the connection's
// destruction to deal with.
TEST_F(ConnTest, ConnectionStrings) {
  Wide text("Database=zeltest,User_Name=someone,Password=secret"), empty("");
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, text.L()), 0);
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, text.L()), 0) << "replaces the first";
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, empty.L()), 0) << "removes it";
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, 0), 9);
  EXPECT_EQ(conn.p->setOption(eConnConnectionString, text.L()), 0) << "freed with the connection";
}

}  // namespace
}  // namespace conntest
