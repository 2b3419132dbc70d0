// What only a fake client library shows: version texts, missing functions, refusals of the
// library, and exactly what the connection passes to it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>

#include "connenv.h"
#include "fakeclient.h"

namespace conntest {
namespace {

std::string FakePath(const std::string &name) {
  return std::string(ZEL_FAKECLIENT_DIR) + "/lib" + name + ".so";
}

// Loads the fake once per process and never closes it, so the state pointer stays valid across
// tests. The driver later loads the same path, and dlopen gives it the copy already in memory, so
// both sides work on one state. The result is null if the library or its function is missing,
// which SetUp checks first.
FakeClientState *Fake() {
  static FakeClientState *state = [] {
    void *lib = dlopen(FakePath("fakeclient").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return static_cast<FakeClientState *>(nullptr);
    }
    auto get = reinterpret_cast<FakeClientState *(*)()>(dlsym(lib, "fakeclient_state"));
    return get ? get() : nullptr;
  }();
  return state;
}

// Returns the raw result instead of asserting it, since many callers expect a refusal.
SQLResult Bind(const std::string &library, SQLDriver **drv) {
  return Entry()(const_cast<char *>(library.c_str()), nullptr, drv);
}

class FakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Fake(), nullptr);
    // RTLD_NOLOAD yields a handle only for a library already in memory, which the call of Fake()
    // above has ensured. The reset comes before MakeDriver, so settings left by an earlier test,
    // such as a refused version text, cannot spoil the bind.
    auto reset = reinterpret_cast<void (*)()>(dlsym(
        dlopen(FakePath("fakeclient").c_str(), RTLD_NOW | RTLD_NOLOAD), "fakeclient_reset"));
    ASSERT_NE(reset, nullptr);
    reset();
    MakeDriver(drv, FakePath("fakeclient"));
    MakeConnection(drv, conn);
  }
  SQLResult Connect() {
    Wide db("fakedb"), user("fakeuser"), password("fakepw");
    return conn.p->connect(db.W(), user.W(), password.W());
  }
  void SetText(eSQLConnectOption option, const std::string &text) {
    Wide w(text);
    ASSERT_EQ(conn.p->setOption(option, w.L()), 0);
  }
  // Declared before conn, so that conn is destroyed first and its handle goes while the driver
  // still exists.
  Driver drv;
  Connection conn;
};

TEST_F(FakeTest, ClientVersionTexts) {
  // Accepted are 5.1, 3.0, 3.3 and 3.4, each followed by a dot and more text. "5.10.1" shows that
  // comparing the start with "5.1" is not enough, and "5.1" and "3.3" fail for want of a third
  // part. A suffix as in "5.1.0-beta" does no harm.
  struct Case {
    const char *version;
    SQLResult result;
  } cases[] = {
      {"5.1.73", 0},   {"5.1.0-beta", 0}, {"3.3.20", 0},  {"3.4.1", 0},  {"3.0.10", 0},
      {"5.0.96", 22},  {"6.0.0", 22},     {"5.1", 22},    {"5.10.1", 22}, {"4.1.22", 22},
      {"3.23.58", 22}, {"3.3", 22},       {"3.", 22},     {"5.5.62", 22}, {"8.0.36", 22},
      {"10.11.6", 22}, {"", 22},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    strcpy(Fake()->clientInfo, c.version);
    // Any non-null address serves as junk; a refused bind has to replace it with null.
    SQLDriver *bound = reinterpret_cast<SQLDriver *>(this);
    EXPECT_EQ(Bind(FakePath("fakeclient"), &bound), c.result);
    if (c.result == 0) {
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->Release(), 0u);
    } else {
      EXPECT_EQ(bound, nullptr);
    }
  }
}

TEST_F(FakeTest, EveryRequiredFunctionMustBeThere) {
  // The build supplies the names, separated by commas; for each there is a fake library that lacks
  // just that function.
  std::stringstream names(ZEL_FAKECLIENT_REQUIRED);
  std::string name;
  int count = 0;
  while (std::getline(names, name, ',')) {
    SCOPED_TRACE(name);
    ++count;
    SQLDriver *bound = reinterpret_cast<SQLDriver *>(this);
    EXPECT_EQ(Bind(FakePath("fakeclient_no_" + name), &bound), 22);
    EXPECT_EQ(bound, nullptr);
  }
  // An empty or shortened list would let the loop pass with little or nothing checked, so the
  // count is fixed. It changes together with the set of required functions.
  EXPECT_EQ(count, 16);
}

TEST_F(FakeTest, AFailedBindLeavesTheEarlierOneWorking) {
  SQLDriver *bound = nullptr;
  // Two kinds of refusal follow each other: a missing function, then a version text that is not
  // accepted. The connect afterwards still uses the functions bound in SetUp, as the one
  // mysql_init counted in this fake shows.
  ASSERT_EQ(Bind(FakePath("fakeclient_no_mysql_init"), &bound), 22);
  strcpy(Fake()->clientInfo, "6.0.0");
  ASSERT_EQ(Bind(FakePath("fakeclient"), &bound), 22);
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(Fake()->initCalls, 1);
}

// One table of client functions serves the process: while a handle of the bound library is
// open, another library is refused (its functions would reach that handle); the same library
// again changes nothing.
TEST_F(FakeTest, AnotherLibraryWaitsUntilNoHandleIsOpen) {
  ASSERT_EQ(Connect(), 0);
  SQLDriver *bound = reinterpret_cast<SQLDriver *>(this);
  EXPECT_EQ(Bind(FakePath("fakeclient_nooptional"), &bound), 22);
  EXPECT_EQ(bound, nullptr);
  // Binding the library already in use succeeds although a handle is open, and the disconnect
  // below still closes that handle through it.
  ASSERT_EQ(Bind(FakePath("fakeclient"), &bound), 0);
  EXPECT_EQ(bound->Release(), 0u);
  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(Fake()->openHandles, 0) << "closed through the library that opened it";
  ASSERT_EQ(Bind(FakePath("fakeclient_nooptional"), &bound), 0);
  EXPECT_EQ(bound->Release(), 0u);
}

TEST_F(FakeTest, OptionalFunctionsMayBeMissing) {
  Driver bound;
  // The fixture's conn has not connected, so no handle is open and the switch to another library
  // is allowed.
  MakeDriver(bound, FakePath("fakeclient_nooptional"));
  Connection other;
  MakeConnection(bound, other);
  Wide db("fakedb"), user("fakeuser"), password("fakepw");
  ASSERT_EQ(other.p->connect(db.W(), user.W(), password.W()), 0);
  // A statement with a result needs mysql_store_result: refused, not a call through null, and
  // the refusal hands out no cursor.
  SQLCommand *comm = nullptr;
  ASSERT_EQ(other.p->getSQLCommand(&comm), 0);
  Wide sql("SELECT 1");
  SQLCursor *cur = nullptr;
  EXPECT_EQ(comm->executeImmediate(sql.W(), &cur), 22);
  EXPECT_EQ(cur, nullptr);
  ASSERT_EQ(comm->prepare(sql.W(), 0), 0);
  EXPECT_EQ(comm->execute(&cur), 22);
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(comm->close(), 0);
  EXPECT_EQ(comm->Release(), 0u);
}

// A library without the prepared-statement functions: the host's "prepare sql" is accepted and
// read back, and commands keep the text path instead of calling through null.
TEST_F(FakeTest, PrepareSqlWithoutStatementFunctionsKeepsTheTextPath) {
  ASSERT_EQ(Connect(), 0);
  // Starts at 7 so that the 0 read back is known to have been written by getOption.
  LONGP value = 7;
  short length = 0;
  ASSERT_EQ(conn.p->getOption(eConnPrepareSQL, &value, 8, &length), 0);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(conn.p->setOption(eConnPrepareSQL, 1), 0);
  ASSERT_EQ(conn.p->getOption(eConnPrepareSQL, &value, 8, &length), 0);
  EXPECT_EQ(value, 1);
  SQLCommand *comm = nullptr;
  ASSERT_EQ(conn.p->getSQLCommand(&comm), 0);
  Wide sql("DO 1");
  // The connect may have sent queries of its own, so only the difference counts. It must be
  // exactly two, one for each execution; prepare sends nothing.
  const int before = Fake()->realQueryCount;
  EXPECT_EQ(comm->executeImmediate(sql.W(), nullptr), 0);
  ASSERT_EQ(comm->prepare(sql.W(), 0), 0);
  EXPECT_EQ(comm->execute(nullptr), 0);
  EXPECT_EQ(Fake()->realQueryCount, before + 2);
  EXPECT_EQ(comm->close(), 0);
  EXPECT_EQ(comm->Release(), 0u);
}

TEST_F(FakeTest, DefaultConnectPassesPortTimeOutAndLatin1) {
  ASSERT_EQ(Connect(), 0);
  FakeClientState *s = Fake();
  EXPECT_FALSE(s->hostNull);
  EXPECT_STREQ(s->host, "") << "no host set: an empty text";
  EXPECT_STREQ(s->user, "fakeuser");
  EXPECT_STREQ(s->password, "fakepw");
  EXPECT_STREQ(s->database, "fakedb");
  EXPECT_EQ(s->port, 3306u);
  EXPECT_TRUE(s->socketNull);
  // CLIENT_FOUND_ROWS makes an UPDATE report the rows matched, not just those changed.
  // CLIENT_MULTI_RESULTS lets the server answer with several results, as a CALL can.
  EXPECT_EQ(s->flags, static_cast<unsigned long>(CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS));
  EXPECT_EQ(s->timeout, 20u);
  EXPECT_STREQ(s->charset, "latin1");
  EXPECT_EQ(s->queryCount, 0) << "no SET NAMES without a character set";
  // Both stay at -1 without encryption; the configured connect below, with eConnEncrypted set,
  // turns both to 1.
  EXPECT_EQ(s->sslEnforce, -1);
  EXPECT_EQ(s->sslVerify, -1);
  EXPECT_EQ(s->localInfile, 0) << "refused unless asked for, whatever the library's default";
}

TEST_F(FakeTest, ConfiguredConnectPassesEverything) {
  SetText(eConnHostName, "dbserver");
  SetText(eConnServerPort, "3307abc");
  SetText(eConnServerCharSet, "utf8mb4");
  ASSERT_EQ(conn.p->setOption(eConnTimeOut, 9), 0);
  ASSERT_EQ(conn.p->setOption(eConnCompressed, 1), 0);
  ASSERT_EQ(conn.p->setOption(eConnEncrypted, 1), 0);
  ASSERT_EQ(Connect(), 0);
  FakeClientState *s = Fake();
  EXPECT_STREQ(s->host, "dbserver");
  EXPECT_EQ(s->port, 3307u) << "leading digits";
  EXPECT_EQ(s->timeout, 9u);
  EXPECT_EQ(s->flags, static_cast<unsigned long>(CLIENT_FOUND_ROWS | CLIENT_COMPRESS | CLIENT_SSL |
                                                 CLIENT_MULTI_RESULTS));
  EXPECT_EQ(s->sslEnforce, 1);
  EXPECT_EQ(s->sslVerify, 1);
  EXPECT_STREQ(s->charset, "utf8mb4");
  ASSERT_EQ(s->queryCount, 1);
  EXPECT_STREQ(s->queries[0], "SET NAMES utf8mb4");

  // Connects again on the same object with the other options kept. A port text without digits
  // passes 0, not the 3306 used when no port was set; the client library takes 0 as its own
  // default.
  SetText(eConnServerPort, "none");
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(s->port, 0u) << "no digits";
}

TEST_F(FakeTest, ARefusedSetNamesFailsTheConnect) {
  SetText(eConnServerCharSet, "utf8mb4");
  FakeClientState *s = Fake();
  // The fake returns queryResult only for the statement whose text equals failingQuery, so the
  // login itself succeeds and just the SET NAMES after it fails.
  strcpy(s->failingQuery, "SET NAMES utf8mb4");
  s->queryResult = 1;
  EXPECT_EQ(Connect(), ZEL_ERR_CONNECTFAILED);
  EXPECT_EQ(s->openHandles, 0) << "the handle is closed";
  unsigned short length = 0;
  ASSERT_EQ(conn.p->getErrorMessageLen(&length), 0);
  std::vector<unsigned short> text(size_t(length) + 1);
  ASSERT_EQ(conn.p->getErrorMessage(text.data()), 0);
  // rfind with position 0 finds the text only at the very start, so this checks the prefix and
  // leaves the library's reason after it open.
  EXPECT_EQ(std::string(text.begin(), text.begin() + length).rfind("SET NAMES utf8mb4 failed: ", 0),
            0u);
}

TEST_F(FakeTest, RefusedTimeOutEndsTheConnect) {
  // The log dies before the fixture's conn does, and its destructor detaches it, so a close during
  // teardown is not recorded.
  TraceLog log;
  log.Install(conn.p, 5);
  // 77 is an arbitrary value that must come back unchanged. The connect stops between mysql_init
  // and mysql_real_connect, which is why the trace holds one entry, and the handle stays until
  // disconnect.
  Fake()->timeoutOptionResult = 77;
  EXPECT_EQ(Connect(), 77);
  EXPECT_NE(conn.Handle(), nullptr) << "handle kept, not connected";
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"MySQL - mysql_init"});
  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(Fake()->openHandles, 0);
}

TEST_F(FakeTest, NoHandleFromInitGivesTwo) {
  Fake()->initFails = 1;
  EXPECT_EQ(Connect(), 2);
  EXPECT_EQ(conn.Handle(), nullptr);
  // One call only: a failed mysql_init is not tried again.
  EXPECT_EQ(Fake()->initCalls, 1);
}

TEST_F(FakeTest, ASecondConnectClosesTheFirstHandle) {
  TraceLog log;
  log.Install(conn.p, 5);
  ASSERT_EQ(Connect(), 0);
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Fake()->openHandles, 1);
  // The order matters: the old handle is closed before the new one is made, so two are never open
  // at once.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "MySQL - mysql_init", "MySQL - mysql_real_connect",
                             "MySQL - mysql_close", "MySQL - mysql_init",
                             "MySQL - mysql_real_connect"}));
}

TEST_F(FakeTest, ReleaseClosesAHandleLeftOpen) {
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Fake()->openHandles, 1);
  EXPECT_EQ(conn.p->Release(), 0u);
  // The reference is already given back; clearing the pointer keeps the wrapper from releasing it
  // again.
  conn.p = nullptr;
  EXPECT_EQ(Fake()->openHandles, 0);
}

TEST_F(FakeTest, TransactionFailuresPassTheLibrarysValue) {
  // Each operation sends two statements, and each is made to fail in turn. The sent list proves
  // that a failing first statement stops the second: when "SET AUTOCOMMIT=0" fails, "BEGIN WORK"
  // is not sent. A failing second statement is followed by no further one, so nothing is undone.
  struct Case {
    const char *name;
    SQLResult (SQLConnection::*op)(ULONGP);
    const char *failing;
    std::vector<std::string> sent;
  } cases[] = {
      {"begin, first", &SQLConnection::beginTransaction, "SET AUTOCOMMIT=0", {"SET AUTOCOMMIT=0"}},
      {"begin, second", &SQLConnection::beginTransaction, "BEGIN WORK",
       {"SET AUTOCOMMIT=0", "BEGIN WORK"}},
      {"commit, first", &SQLConnection::commit, "COMMIT", {"COMMIT"}},
      {"commit, second", &SQLConnection::commit, "SET AUTOCOMMIT=1",
       {"COMMIT", "SET AUTOCOMMIT=1"}},
      {"rollback, first", &SQLConnection::rollback, "ROLLBACK", {"ROLLBACK"}},
      {"rollback, second", &SQLConnection::rollback, "SET AUTOCOMMIT=1",
       {"ROLLBACK", "SET AUTOCOMMIT=1"}},
  };
  ASSERT_EQ(Connect(), 0);
  FakeClientState *s = Fake();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the fake's list, so that sent holds the statements of this case alone.
    s->realQueryCount = 0;
    strcpy(s->failingQuery, c.failing);
    s->queryResult = 1234;
    TransactionDesc tx = {};
    EXPECT_EQ((conn.p->*c.op)(reinterpret_cast<ULONGP>(&tx)), 1234);
    std::vector<std::string> sent(s->realQueries, s->realQueries + s->realQueryCount);
    EXPECT_EQ(sent, c.sent);
  }
}

// A failure the library gives no text for (-1 after it ran out of memory, say) still comes with
// a message, on the connection and on the command.
TEST_F(FakeTest, FailuresWithoutTheLibrarysTextGetOneOfOurs) {
  ASSERT_EQ(Connect(), 0);
  FakeClientState *s = Fake();
  s->noErrorText = 1;
  s->queryResult = -1;
  // Set after the connect, so that only the commit fails. The connection's own message includes
  // the result, here -1, while the command's message below leaves it out.
  strcpy(s->failingQuery, "COMMIT");
  TransactionDesc tx = {};
  EXPECT_EQ(conn.p->commit(reinterpret_cast<ULONGP>(&tx)), -1);
  EXPECT_EQ(conn.ErrorMessage(), "The client library failed without giving a reason (result -1)");

  strcpy(s->failingQuery, "SELECT 1");
  objenv::Command cmd(conn.p);
  EXPECT_EQ(cmd.Run("SELECT 1"), -1);
  EXPECT_EQ(cmd.Error(), "The client library failed without giving a reason");
  // With the library's text, the library's.
  s->noErrorText = 0;
  EXPECT_EQ(cmd.Run("SELECT 1"), -1);
  EXPECT_EQ(cmd.Error(), "fake client error");
  strcpy(s->failingQuery, "COMMIT");
  EXPECT_EQ(conn.p->commit(reinterpret_cast<ULONGP>(&tx)), -1);
  EXPECT_EQ(conn.ErrorMessage(), "fake client error");
}

TEST_F(FakeTest, ServerVersionNumbersBecomeText) {
  // The number is major * 10000 + minor * 100 + patch: 50131 gives 5, 1 and 31. The largest 32-bit
  // value gives 429496 with 7295 left over, hence 72 and 95, and so the longest text.
  struct Case {
    unsigned long number;
    const char *text;
  } cases[] = {{50131, "5.1.31 MySql"}, {100005, "10.0.5 MySql"}, {0, "0.0.0 MySql"},
               {4294967295UL, "429496.72.95 MySql"}};
  ASSERT_EQ(Connect(), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Changed after the connect, so the text must be made from the number at the time of the
    // query, not from one remembered at login.
    Fake()->serverVersion = c.number;
    Wide name("ProductVersion");
    // Exactly what the longest text needs, so an overflow shows under the sanitizer.
    std::vector<unsigned short> buffer(19, 0);
    // The buffer carries the property name in and the value out. "429496.72.95 MySql" has 18
    // characters, so 19 units hold it with its terminator, and the 18 passed as length leaves the
    // terminator out.
    memcpy(buffer.data(), name.W(), name.s.size() * 2);
    EXPECT_EQ(conn.p->getOption(eConnGetVendorProperty, reinterpret_cast<pLONGP>(buffer.data()),
                                18, nullptr),
              0);
    EXPECT_EQ(Narrow(buffer.data()), c.text);
  }
}

// A client library without mysql_options4 cannot send connection attributes: asked for
// explicitly they fail the connect with 22; the host's own names are left out quietly.
TEST_F(FakeTest, AttributesNeedTheLibrarysFunction) {
  SetText(eConnClientAppName, "zelapp");
  SetText(eConnClientHostName, "buildbox");
  ASSERT_EQ(Connect(), 0);
  EXPECT_EQ(Fake()->localInfile, 0);
  // The same connection that just connected with the two names now fails, so the explicit
  // attributes alone make the difference.
  SetText(eConnConnectionString, "ConnectAttributes=team:billing");
  EXPECT_EQ(Connect(), 22);
  EXPECT_EQ(conn.ErrorMessage(),
            "ConnectAttributes: the client library cannot send connection attributes");
}

}  // namespace
}  // namespace conntest
