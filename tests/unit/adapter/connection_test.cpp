// The driver and connection adapters over recording fakes: which driver options a property list
// turns into, and in which order; command types, transaction records, vendor properties, the
// trace bridge and the error-message rule.
#include <gtest/gtest.h>

#include <utility>

#include "Zel3Adapter.h"
#include "fakes.h"

namespace {

// Builds the two parallel pointer arrays that connect takes, names beside values, from a list of
// pairs. The strings are owned here and the pointers lead into them, so a Props has to stay alive
// for as long as its arrays are in use.
struct Props {
  std::vector<std::u16string> names, values;
  std::vector<unsigned short*> n, v;
  Props(std::initializer_list<std::pair<std::u16string, std::u16string>> list) {
    for (auto& p : list) {
      names.push_back(p.first);
      values.push_back(p.second);
    }
    // The pointers are taken in a second loop, once both string vectors have stopped growing. A
    // push_back can reallocate and move the strings, and a short string keeps its characters
    // inside the object, so a pointer taken earlier would dangle.
    for (size_t i = 0; i < names.size(); ++i) {
      n.push_back(reinterpret_cast<unsigned short*>(names[i].data()));
      v.push_back(reinterpret_cast<unsigned short*>(values[i].data()));
    }
  }
  // A copied n and v would still point into the strings of the source. Deleting the copy also
  // leaves the type without an implicit move, so a Props stays where it was built.
  Props(const Props&) = delete;
  int32_t count() const { return static_cast<int32_t>(n.size()); }
  unsigned short** keys() const { return const_cast<unsigned short**>(n.data()); }
  unsigned short** vals() const { return const_cast<unsigned short**>(v.data()); }
};

// A connection adapter over a fake, closed (and checked for leaks) at the end of the test.
class ConnectionTest : public ::testing::Test {
 protected:
  // The fake starts with one reference, and the adapter takes that one over: the fixture never
  // calls Release itself. After close the fake pointer must not be used any more.
  void SetUp() override {
    fake = new FakeConnection();
    adapter = new ZEL3Connection(fake, driverFunc);
  }
  // live() counts the fakes of the whole process, so the check also catches a command or metadata
  // object that a test forgot to close. An object leaked by one test would also show up in the
  // counts of the tests that run after it.
  void TearDown() override {
    adapter->close();
    EXPECT_EQ(0, live());
  }
  // A braced list at the call site makes a temporary Props that lasts until the end of the full
  // expression. That covers the connect call, but pointers into it are invalid afterwards.
  ZELResult connect(const Props& p) { return adapter->connect(p.count(), p.keys(), p.vals()); }

  unsigned short driverFunc[8] = {'f', 0};
  FakeConnection* fake = nullptr;
  ZEL3Connection* adapter = nullptr;
};

// What one option call looks like in the expectations: text for text options, else the number.
struct Expected {
  eSQLConnectOption option;
  LONGP value;
  std::u16string text;
};

// Compares the recorded calls one by one, so order and repetitions count as well as content. The
// size assertion leaves only this function, which keeps the loop from indexing past the shorter
// list; the calling test carries on.
void expectOptions(const std::vector<OptionCall>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // Adds the index to failure output, because the option values alone do not tell which of two
    // equal options differed.
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].option, got[i].option);
    // The value of a text option is a pointer that is different in each run, so only the text
    // copied during the call is compared. The 0 in the value field of such an expectation is a
    // filler that is not looked at.
    if (isTextOption(want[i].option)) {
      EXPECT_EQ(want[i].text, got[i].text);
    } else {
      EXPECT_EQ(want[i].value, got[i].value);
    }
  }
}

TEST_F(ConnectionTest, EveryPropertyBecomesItsOptionInTableOrder) {
  // Given in reverse of the table, so the order can only come from the table.
  ASSERT_EQ(0, connect({{u"Mars_Connection", u"true"}, {u"ConnectTimeout", u"7"},
                        {u"AutoCommit", u"false"}, {u"MaxBlobSize", u"-1"}, {u"BlobSize", u"64"},
                        {u"PrepareSql", u"True"}, {u"Decimal Separator", u","},
                        {u"ClientAppName", u"app"}, {u"ClientHostName", u"me"},
                        {u"TdsPacketSize", u"4096"}, {u"QuotedObjects", u"TRUE"},
                        {u"DelimIdent", u"yes"}, {u"Trim Char", u"true"},
                        {u"Server Port", u"3306"}, {u"Port", u"3307"}, {u"encrypted", u"1"},
                        {u"COMPRESSED", u"true"}, {u"OS Authentication", u"true"},
                        {u"SqlDialect", u" 12 "}, {u"IsolationLevel", u"RepeatableRead"},
                        {u"DriverName", u"MySQL"}, {u"SEP", u"key"},
                        {u"ConnectionString", u"a=b"}, {u"ServerCharSet", u"utf8"},
                        {u"BlockingMode", u"true"}, {u"CommitRetain", u"false"},
                        {u"waitonlocks", u"true"}, {u"RoleName", u"r"}, {u"DBHostName", u"dbh"},
                        {u"HostName", u"h2"}, {u"Host", u"h1"}, {u"Database", u"shop"}}));
  // The 32 properties give 28 options. Host wins over HostName and Port over Server Port, so h2
  // and 3306 are absent; DriverName only takes part in the isolation choice, and Database is an
  // argument of connect. BlobSize and MaxBlobSize share one option and are both sent, 64 first and
  // then -1.
  expectOptions(fake->options,
                {{eConnHostName, 0, u"h1"},
                 {eConnDBHostName, 0, u"dbh"},
                 {eConnRoleName, 0, u"r"},
                 {eConnWaitOnLocks, 1, {}},
                 {eConnCommitRetain, 0, {}},
                 {eConnBlockingMode, 1, {}},
                 {eConnServerCharSet, 0, u"utf8"},
                 {eConnConnectionString, 0, u"a=b"},
                 {eConnEncryptKey, 0, u"key"},
                 {eConnTxnIsoLevel, xilREPEATABLEREAD, {}},
                 {eConnSQLDialect, 12, {}},
                 {eConnOSAuthentication, 1, {}},
                 {eConnCompressed, 1, {}},
                 {eConnEncrypted, 1, {}},
                 {eConnServerPort, 0, u"3307"},
                 {eConnTrimChar, 1, {}},
                 {eConnDelimIdent, 1, {}},
                 {eConnQuotedObjects, 1, {}},
                 {eConnTDSPacketSize, 4096, {}},
                 {eConnClientHostName, 0, u"me"},
                 {eConnClientAppName, 0, u"app"},
                 {eConnDecimalSeparator, 0, u","},
                 {eConnPrepareSQL, 1, {}},
                 {eConnBlobSize, 64, {}},
                 {eConnBlobSize, -1, {}},
                 {eConnAutoCommit, 0, {}},
                 {eConnTimeOut, 7, {}},
                 {eConnMARS, 1, {}}});
  ASSERT_EQ(1u, fake->connects.size());
  EXPECT_EQ(u"shop", fake->connects[0].db);
}

// Runs the cases through one adapter without disconnecting in between, so connect has to work
// again on an adapter that is already connected or has just failed.
TEST_F(ConnectionTest, ConnectCases) {
  struct Case {
    const char* name;
    Props props;
    ZELResult result;
    std::vector<Expected> options;
    std::u16string db, user, password;
  };
  // The rows show where a choice is made. Without DriverName no isolation option is sent; with it,
  // a missing or unknown word becomes xilREADCOMMITTED. An empty TdsPacketSize gives 0, while
  // ConnectTimeout -5 gives -1. In "a flag that is none" compressed comes before encrypted in the
  // table, so its option is already recorded when the bad word ends the connect.
  Case cases[] = {
      {"defaults", {{u"Database", u"shop"}}, 0, {}, u"shop", u"", u""},
      {"DatabaseName wins", {{u"Database", u"b"}, {u"DatabaseName", u"a"}, {u"User_Name", u"u"},
                             {u"password", u"p"}}, 0, {}, u"a", u"u", u"p"},
      {"no database", {{u"Host", u"h"}, {u"User_Name", u"u"}}, ZEL_ERR_NODATABASE, {}, {}, {}, {}},
      {"isolation under the driver's key",
       {{u"Database", u"d"}, {u"DriverName", u"MySQL"}, {u"MySQL TransIsolation", u"dirtyread"}},
       0, {{eConnTxnIsoLevel, xilDIRTYREAD, {}}}, u"d", u"", u""},
      {"isolation without DriverName", {{u"Database", u"d"}, {u"IsolationLevel", u"RepeatableRead"}},
       0, {}, u"d", u"", u""},
      {"unknown isolation word", {{u"Database", u"d"}, {u"DriverName", u"X"},
                                  {u"IsolationLevel", u"Serializable"}},
       0, {{eConnTxnIsoLevel, xilREADCOMMITTED, {}}}, u"d", u"", u""},
      {"no isolation word", {{u"Database", u"d"}, {u"DriverName", u"X"}},
       0, {{eConnTxnIsoLevel, xilREADCOMMITTED, {}}}, u"d", u"", u""},
      {"custom isolation", {{u"Database", u"d"}, {u"DriverName", u"X"}, {u"IsolationLevel", u"CUSTOM"}},
       0, {{eConnTxnIsoLevel, xilCUSTOM, {}}}, u"d", u"", u""},
      {"second keys", {{u"Database", u"d"}, {u"HostName", u"h"}, {u"Server Port", u"3306"},
                       {u"prepare sql", u"true"}},
       0, {{eConnHostName, 0, u"h"}, {eConnServerPort, 0, u"3306"}, {eConnPrepareSQL, 1, {}}},
       u"d", u"", u""},
      {"integers", {{u"Database", u"d"}, {u"ConnectTimeout", u"-5"}, {u"TdsPacketSize", u""}},
       0, {{eConnTDSPacketSize, 0, {}}, {eConnTimeOut, -1, {}}}, u"d", u"", u""},
      {"flag words", {{u"Database", u"d"}, {u"encrypted", u"on"}, {u"compressed", u"No"},
                      {u"PrepareSql", u"1"}, {u"AutoCommit", u""}},
       0, {{eConnCompressed, 0, {}}, {eConnEncrypted, 1, {}}, {eConnPrepareSQL, 1, {}},
           {eConnAutoCommit, 0, {}}}, u"d", u"", u""},
      {"a flag that is none", {{u"Database", u"d"}, {u"compressed", u"1"}, {u"encrypted", u"maybe"}},
       ZEL_ERR_INVALIDPARAM, {{eConnCompressed, 1, {}}}, {}, {}, {}},
      {"a number that is none", {{u"Database", u"d"}, {u"TdsPacketSize", u"x"}},
       ZEL_ERR_INVALIDPARAM, {}, {}, {}, {}},
  };
  // Iterates by reference because a Case holds a Props, which cannot be copied.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake appends to its records, so without clearing them each case would also see the calls
    // of the cases before it.
    fake->options.clear();
    fake->connects.clear();
    EXPECT_EQ(c.result, connect(c.props));
    expectOptions(fake->options, c.options);
    // A failure in this table is found before the driver's connect is called, so there are no
    // arguments to compare and the list of connects has to be empty.
    if (c.result != 0) {
      EXPECT_TRUE(fake->connects.empty());
      continue;
    }
    ASSERT_EQ(1u, fake->connects.size());
    EXPECT_EQ(c.db, fake->connects[0].db);
    EXPECT_EQ(c.user, fake->connects[0].user);
    EXPECT_EQ(c.password, fake->connects[0].password);
  }
}

TEST_F(ConnectionTest, RefusedOptionsAreIgnoredAndConnectResultPassesThrough) {
  // failRc keeps its default, ZEL_ERR_NOTSUPPORTED, which is the refusal that connect passes over.
  // The port is therefore still sent after the host was refused, which gives the two recorded
  // options.
  fake->failOption = eConnHostName;
  fake->connectRc = ZEL_ERR_CONNECTFAILED;
  EXPECT_EQ(ZEL_ERR_CONNECTFAILED, connect({{u"Database", u"d"}, {u"Host", u"h"}, {u"Port", u"1"}}));
  EXPECT_EQ(2u, fake->options.size());
  // Not connected: disconnect does not reach the driver...
  EXPECT_EQ(0, adapter->disconnect());
  EXPECT_EQ(0, fake->disconnects);
  // ...but close still lets the driver free what the refused attempt left (checked in TearDown
  // by the fake's own count only; the MySQL driver keeps a client handle here).
}

TEST_F(ConnectionTest, ARefusedIsolationLevelFailsTheConnect) {
  // No isolation word is given, yet DriverName alone makes connect send eConnTxnIsoLevel with
  // xilREADCOMMITTED, so the refusal below is met. The list is a named object because both
  // connects use it.
  const Props props{{u"Database", u"d"}, {u"DriverName", u"MySQL"}};
  fake->failOption = eConnTxnIsoLevel;
  fake->failRc = ZEL_ERR_INVALIDPARAM;
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, connect(props));
  EXPECT_TRUE(fake->connects.empty()) << "not connected with another level";
  fake->failRc = ZEL_ERR_NOTSUPPORTED;  // a driver without levels connects at its own
  EXPECT_EQ(0, connect(props));
  EXPECT_EQ(1u, fake->connects.size());
}

// The first two rows are refused by the driver, the last two by the adapter while it reads the
// text. Connect answers ZEL_ERR_INVALIDPARAM in all four, even where the driver said
// ZEL_ERR_OPTIONTOOLONG, and the recorded message begins with the property name. The eConnMARS
// with code 0 in the last two rows means that the driver refuses nothing.
TEST_F(ConnectionTest, BadValuesFailNamingTheProperty) {
  struct Case {
    const char* name;
    Props props;
    eSQLConnectOption failOption;
    ZELResult failRc;
    std::u16string message;
  } cases[] = {
      {"a host too long for the driver", {{u"Database", u"d"}, {u"Host", u"h"}}, eConnHostName,
       ZEL_ERR_OPTIONTOOLONG, u"Host: the value is too long for the driver"},
      {"a character set the driver does not know", {{u"Database", u"d"}, {u"ServerCharSet", u"x"}},
       eConnServerCharSet, ZEL_ERR_INVALIDPARAM,
       u"ServerCharSet: \"x\" is not accepted by the driver"},
      {"a flag", {{u"Database", u"d"}, {u"encrypted", u"yes please"}}, eConnMARS, 0,
       u"encrypted: \"yes please\" is not a flag (1, 0, true, false, yes, no, on, off)"},
      {"a number", {{u"Database", u"d"}, {u"BlobSize", u"12k"}}, eConnMARS, 0,
       u"BlobSize: \"12k\" is not a whole number"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->failOption = c.failOption;
    fake->failRc = c.failRc;
    fake->connects.clear();
    EXPECT_EQ(ZEL_ERR_INVALIDPARAM, connect(c.props));
    EXPECT_TRUE(fake->connects.empty()) << "connected with a value it could not take";
    int32_t length = 0;
    EXPECT_EQ(0, adapter->getErrorMessageLength(ZEL_ERR_INVALIDPARAM, &length));
    // The reported length leaves out the terminator, so the buffer gets one element more.
    // getErrorMessage takes no size, which makes asking for the length first the way to provide
    // enough room.
    std::vector<unsigned short> text(static_cast<size_t>(length) + 1, 0);
    EXPECT_EQ(0, adapter->getErrorMessage(ZEL_ERR_INVALIDPARAM, text.data()));
    EXPECT_EQ(c.message, S(text.data()));
  }
  // A later success leaves no refusal behind.
  fake->failRc = ZEL_ERR_NOTSUPPORTED;
  EXPECT_EQ(0, connect({{u"Database", u"d"}, {u"BlobSize", u"12"}}));
}

TEST_F(ConnectionTest, DisconnectReachesTheDriverOnce) {
  ASSERT_EQ(0, connect({{u"Database", u"d"}}));
  EXPECT_EQ(0, adapter->disconnect());
  EXPECT_EQ(0, adapter->disconnect());
  EXPECT_EQ(1, fake->disconnects);
}

// Closing reaches the driver's disconnect after a failed connect too, unlike a plain disconnect
// call, which stops in the adapter when there is no connection. The test stands outside the
// fixture because it reads the fake after close, and TearDown would close the adapter a second
// time.
TEST(ConnectionCloseTest, CloseDisconnectsWhatConnectLeft) {
  // The cast gives both list elements the type int, which the deduction of the initializer list
  // needs.
  for (ZELResult connectRc : {0, static_cast<int>(ZEL_ERR_CONNECTFAILED)}) {
    SCOPED_TRACE(connectRc);
    auto* fake = new FakeConnection();
    fake->AddRef();  // keep it readable after the adapter released its reference
    fake->connectRc = connectRc;
    auto* adapter = new ZEL3Connection(fake, nullptr);
    Props p{{u"Database", u"d"}};
    adapter->connect(p.count(), p.keys(), p.vals());
    adapter->close();
    EXPECT_EQ(1, fake->disconnects);
    // The count goes from 1 at creation to 2 with AddRef and back to 1 when close gives up the
    // adapter's reference. The Release below then destroys the fake.
    EXPECT_EQ(1, fake->refs);
    fake->Release();
  }
  EXPECT_EQ(0, live());
}

// Type names match without regard to case, and a null type counts as plain SQL. The two failures
// have different origins: Zel.Query is unknown to the adapter, while ZEL.MetaData is recognised
// but refused by the fake, whose offerMetaData is false here.
TEST_F(ConnectionTest, CommandTypes) {
  struct Case {
    const char16_t* type;
    ZELResult result;
    LONGP storedProc;  // the flag prepare hands the driver; -1: no command made
  };
  const Case cases[] = {{u"Zel.SQL", 0, 0},   {u"zel.sql", 0, 0},           {u"Zel.Table", 0, 0},
                        {nullptr, 0, 0},      {u"ZEL.STOREDPROCEDURE", 0, 1},
                        {u"Zel.Query", ZEL_ERR_BADCOMMANDTYPE, -1},
                        {u"ZEL.MetaData", ZEL_ERR_NOTSUPPORTED, -1}};
  for (const Case& c : cases) {
    // The pointer difference is the index of the case. The type text would not do as a label,
    // since it is null in one row.
    SCOPED_TRACE(&c - cases);
    // Forgets the command of the previous case, which may already be destroyed, so that a rejected
    // type can be checked by this pointer staying null.
    fake->lastCommand = nullptr;
    // An address that is never dereferenced. Unlike null it shows whether a failing createCommand
    // wrote to the out pointer at all.
    ZELCommand* command = reinterpret_cast<ZELCommand*>(0x1);
    EXPECT_EQ(c.result, adapter->createCommand(c.type ? W(c.type) : nullptr, &command));
    if (c.storedProc < 0) {
      EXPECT_EQ(reinterpret_cast<ZELCommand*>(0x1), command);
      EXPECT_EQ(nullptr, fake->lastCommand);
      continue;
    }
    command->prepare(W(u"x"), 0);
    // The stored procedure flag has to be the first option the driver's command receives. The
    // assertion guards the access to element 0 below.
    ASSERT_FALSE(fake->lastCommand->options.empty());
    EXPECT_EQ(eCommStoredProc, fake->lastCommand->options[0].first);
    EXPECT_EQ(c.storedProc, fake->lastCommand->options[0].second);
    command->close();
  }
}

TEST_F(ConnectionTest, MetaDataCommandsWrapTheDriversObject) {
  fake->offerMetaData = true;
  ZELCommand* command = nullptr;
  ASSERT_EQ(0, adapter->createCommand(W(u"zel.metadata"), &command));
  ASSERT_NE(nullptr, command);
  // Only the fakes are counted, not the adapter's own command object, so the figure is 2 and not
  // 3.
  EXPECT_EQ(2, live()) << "the connection and the metadata object";
  command->close();
  EXPECT_EQ(1, live()) << "closing the command released the metadata object";
}

TEST_F(ConnectionTest, FailedCommandCreationLeavesTheOutPointer) {
  // With this code set the fake returns before it creates a command, so nothing is left to
  // release.
  fake->commandRc = ZEL_ERR_NOMEMORY;
  ZELCommand* command = reinterpret_cast<ZELCommand*>(0x1);
  EXPECT_EQ(ZEL_ERR_NOMEMORY, adapter->createCommand(W(u"Zel.SQL"), &command));
  EXPECT_EQ(reinterpret_cast<ZELCommand*>(0x1), command);
}

// Follows transactionId through nested begins and ends: 0, 1, 2 after the two begins, still 2
// after the failed commit, then 1, then 2 and 1 for the third transaction, 1 after the refused
// begin and 0 at the end.
TEST_F(ConnectionTest, NestedTransactionsAreNumbered) {
  ZELTransactionHandle outer = nullptr, inner = nullptr, again = nullptr;
  ASSERT_EQ(0, adapter->beginTransaction(&outer, xilREPEATABLEREAD));
  ASSERT_EQ(0, adapter->beginTransaction(&inner, xilDIRTYREAD));
  ASSERT_EQ(2u, fake->transactions.size());
  // The fake copied each descriptor when the call came in, so these checks stay valid after the
  // adapter has freed a record.
  EXPECT_EQ(1u, fake->transactions[0].desc.uTransID);
  EXPECT_EQ(xilREPEATABLEREAD, fake->transactions[0].desc.eTransIsoLevel);
  EXPECT_EQ(2u, fake->transactions[1].desc.uTransID);
  EXPECT_EQ(xilDIRTYREAD, fake->transactions[1].desc.eTransIsoLevel);
  EXPECT_EQ(0u, fake->transactions[1].desc.uGID);
  // The handle given to the caller is the address of the very record that the driver receives, not
  // a number or a copy.
  EXPECT_EQ(inner, fake->transactions[1].address);
  EXPECT_EQ(2, adapter->transactionId);

  // A failed commit keeps the record for another try.
  fake->endRc = 1;
  EXPECT_EQ(1, adapter->commit(inner));
  EXPECT_EQ(2, adapter->transactionId);
  fake->endRc = 0;
  EXPECT_EQ(0, adapter->commit(inner));
  EXPECT_EQ(1, adapter->transactionId);

  // The next one gets number 2 again; a refused begin leaves the handle and the number.
  ASSERT_EQ(0, adapter->beginTransaction(&again, 0));
  EXPECT_EQ(2u, fake->transactions.back().desc.uTransID);
  EXPECT_EQ(0, adapter->rollback(again));
  fake->beginRc = 7;
  ZELTransactionHandle refused = reinterpret_cast<ZELTransactionHandle>(0x1);
  EXPECT_EQ(7, adapter->beginTransaction(&refused, 0));
  // A caller that checks its handle instead of the result would otherwise take a refused
  // transaction for an open one.
  EXPECT_EQ(reinterpret_cast<ZELTransactionHandle>(0x1), refused);
  EXPECT_EQ(1, adapter->transactionId);
  EXPECT_EQ(0, adapter->rollback(outer));
  EXPECT_EQ(0, adapter->transactionId);
}

// Commit and rollback both failing (the server gone): the record stays for another try and is
// freed when the connection closes (the leak check of the sanitized and valgrind runs).
TEST_F(ConnectionTest, RecordsNoEndCouldFreeGoWithTheConnection) {
  ZELTransactionHandle outer = nullptr, inner = nullptr;
  ASSERT_EQ(0, adapter->beginTransaction(&outer, 0));
  ASSERT_EQ(0, adapter->beginTransaction(&inner, 0));
  fake->endRc = 2013;
  EXPECT_EQ(2013, adapter->commit(inner));
  EXPECT_EQ(2013, adapter->rollback(inner));
  EXPECT_EQ(2013, adapter->rollback(outer));
  // Three failed calls leave two records, because the commit and the first rollback were two tries
  // on the same inner transaction.
  EXPECT_EQ(2u, adapter->openTransactions.size());
  fake->endRc = 0;
  EXPECT_EQ(0, adapter->rollback(inner));
  ASSERT_EQ(1u, adapter->openTransactions.size());
  // Success removes just the record that was ended. The outer one is deliberately left open, so
  // that the close in TearDown has something to free.
  EXPECT_EQ(outer, adapter->openTransactions[0]);
}

// ConnectTimeout is a count of seconds: what is no such count reaches the driver as -1 (its
// default), a count beyond 32 bits as the largest one, never as a wrapped or partial number.
TEST_F(ConnectionTest, ConnectTimeoutTexts) {
  struct Case {
    std::u16string text;
    // Surrounding blanks are dropped, while a plus sign or trailing letters make the whole text
    // invalid. 2147484 has to arrive unchanged; it is the first count of seconds whose
    // thousandfold, 2147484000, no longer fits in 32 signed bits (at most 2147483647).
    LONGP value;
  } cases[] = {{u"7", 7},           {u"0", 0},          {u" 12 ", 12},
               {u"-1", -1},         {u"abc", -1},       {u"", -1},
               {u"12abc", -1},      {u"+5", -1},        {u"2147484", 2147484},
               {u"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    // Narrows each 16-bit unit to one char for the trace output, which loses nothing as the texts
    // are plain ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    fake->options.clear();
    ASSERT_EQ(0, connect({{u"Database", u"d"}, {u"ConnectTimeout", c.text}}));
    // Exactly one option is expected because the list has no DriverName, which would add an
    // isolation level in front of the timeout.
    ASSERT_EQ(1u, fake->options.size());
    EXPECT_EQ(eConnTimeOut, fake->options[0].option);
    EXPECT_EQ(c.value, fake->options[0].value);
  }
}

TEST_F(ConnectionTest, IsolationIsWrittenOnlyWhenTheDriverAnswers) {
  int32_t isolation = 42;
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, adapter->getIsolation(&isolation));
  EXPECT_EQ(42, isolation);
  fake->isolationRc = 0;
  // Sets a bit above the low 32 bits of the driver's answer. The caller's variable has 32 bits and
  // must receive xilDIRTYREAD alone, without a write beyond it.
  fake->isolationValue = (LONGP{1} << 32) | xilDIRTYREAD;
  EXPECT_EQ(0, adapter->getIsolation(&isolation));
  EXPECT_EQ(xilDIRTYREAD, isolation);
}

TEST_F(ConnectionTest, VendorPropertyIsCutAndNeverOverflows) {
  // The driver writes its whole value whatever the bound, as the MySQL one does.
  fake->vendorValue = std::u16string(98, u'v');
  struct Case {
    const char16_t* name;
    int32_t maxLength;
    ZELResult result;
    std::u16string value;
  };
  // For a known name the fake writes 98 characters and a terminator whatever the bound is, so the
  // row with bound 10 only passes if the driver fills a larger buffer and the adapter copies 10
  // characters out of it. A refused name stays in that buffer and comes back cut in the same way:
  // with bound 3, Unknown becomes Unk.
  const Case cases[] = {{u"Known", 10, 0, std::u16string(10, u'v')},
                        {u"Known", 200, 0, std::u16string(98, u'v')},
                        {u"Known", 0, 0, u""},
                        {u"Unknown", 200, ZEL_ERR_NOTSUPPORTED, u"Unknown"},
                        {u"Unknown", 3, ZEL_ERR_NOTSUPPORTED, u"Unk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    // The buffer holds exactly the bound plus a terminator, so a longer write leaves the
    // allocation, where memory checkers can see it. The '?' filling means the terminator has to
    // come from the adapter.
    std::vector<unsigned short> value(static_cast<size_t>(c.maxLength) + 1, '?');
    EXPECT_EQ(c.result, adapter->getVendorProperty(W(c.name), value.data(), c.maxLength));
    EXPECT_EQ(c.value, S(value.data()));
    // The driver is told the caller's own bound, not the size of any buffer the adapter uses in
    // between.
    EXPECT_EQ(c.maxLength, fake->vendorMaxLength);
  }
}

// Stands for the host's side of the trace bridge: handle is the pointer given to setCallback, here
// the list to append to. It answers cbrABORT because the fake returns cbrUSEDEF when no callback
// is set, so the abort can only have come through this function.
int32_t hostCallback(void* handle, int32_t category, unsigned short* text) {
  auto* seen = static_cast<std::vector<std::pair<int32_t, std::u16string>>*>(handle);
  seen->push_back({category, S(text)});
  return cbrABORT;
}

TEST_F(ConnectionTest, TraceCallbackBridge) {
  std::vector<std::pair<int32_t, std::u16string>> seen;
  ASSERT_EQ(0, adapter->setCallback(&seen, hostCallback));
  ASSERT_EQ(2u, fake->options.size());
  EXPECT_EQ(eConnCallBack, fake->options[0].option);
  // The driver gets the adapter's static function and the adapter's address, not the host's own
  // pair. The two callbacks have different parameters, so the static function finds the adapter
  // through the info value and passes category and text on.
  EXPECT_EQ(reinterpret_cast<LONGP>(&ZEL3Connection::zel3Callback), fake->options[0].value);
  EXPECT_EQ(eConnCallBackInfo, fake->options[1].option);
  EXPECT_EQ(reinterpret_cast<LONGP>(adapter), fake->options[1].value);

  EXPECT_EQ(cbrABORT, fake->trace(u"BEGIN WORK", traceTRANSACT));
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(traceTRANSACT, seen[0].first);
  EXPECT_EQ(u"BEGIN WORK", seen[0].second);

  fake->options.clear();
  ASSERT_EQ(0, adapter->setCallback(nullptr, nullptr));
  // Removing the callback must send zeros for both options. If the static function stayed
  // installed, the driver would still call into the adapter with no host function behind it.
  expectOptions(fake->options, {{eConnCallBack, 0, {}}, {eConnCallBackInfo, 0, {}}});

  // The first refusal stops the pair.
  fake->options.clear();
  fake->failOption = eConnCallBack;
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, adapter->setCallback(&seen, hostCallback));
  EXPECT_EQ(1u, fake->options.size());
}

TEST_F(ConnectionTest, ErrorMessagesComeFromTheRecordHoldingTheCode) {
  // Code 0 never reaches the driver.
  int32_t length = -1;
  // getErrorMessage is given no size, so the array has to hold the longest text used here, the 11
  // characters of "server says" and a terminator. The leading '?' shows whether code 0 really
  // writes an empty text.
  unsigned short text[32] = {'?'};
  EXPECT_EQ(0, adapter->getErrorMessageLength(0, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(0, adapter->getErrorMessage(0, text));
  EXPECT_EQ(0, text[0]);
  EXPECT_EQ(0, fake->lengthCalls);

  // A driver failure is explained by the driver.
  EXPECT_EQ(0, adapter->getErrorMessageLength(ZEL_ERR_CONNECTFAILED, &length));
  EXPECT_EQ(11, length);
  EXPECT_EQ(0, adapter->getErrorMessage(ZEL_ERR_CONNECTFAILED, text));
  EXPECT_EQ(u"server says", S(text));

  // A code the adapter recorded itself is answered from its own record.
  adapter->error.setError(ZEL_ERR_OUTOFRANGE, W(u"mine"));
  EXPECT_EQ(0, adapter->getErrorMessageLength(ZEL_ERR_OUTOFRANGE, &length));
  EXPECT_EQ(4, length);
  EXPECT_EQ(0, adapter->getErrorMessage(ZEL_ERR_OUTOFRANGE, text));
  EXPECT_EQ(u"mine", S(text));
  // The single length call is the one for ZEL_ERR_CONNECTFAILED. Fetching that text asked for no
  // further length, and the recorded code did not reach the driver.
  EXPECT_EQ(1, fake->lengthCalls);

  // So are the codes it makes without a driver call: an empty text, not the driver's last one.
  ZELCommand* command = nullptr;
  // Rejecting the type has to replace the record that held "mine" by this code with an empty text.
  // If it did not, the code would look foreign to the adapter and the fake would report 11.
  ASSERT_EQ(ZEL_ERR_BADCOMMANDTYPE, adapter->createCommand(W(u"Zel.Query"), &command));
  EXPECT_EQ(0, adapter->getErrorMessageLength(ZEL_ERR_BADCOMMANDTYPE, &length));
  EXPECT_EQ(0, length);
  ASSERT_EQ(ZEL_ERR_NODATABASE, connect({{u"Host", u"h"}}));
  EXPECT_EQ(0, adapter->getErrorMessage(ZEL_ERR_NODATABASE, text));
  EXPECT_EQ(u"", S(text));
  EXPECT_EQ(1, fake->lengthCalls);
}

TEST(DriverAdapterTest, VersionConnectionsAndMessages) {
  auto* fake = new FakeDriver();
  auto* driver = new ZEL3Driver(fake, W(u"getSQLDriverFAKE"));
  EXPECT_EQ(u"getSQLDriverFAKE", S(driver->driverFunc));

  struct Case {
    int32_t maxLength;
    SQLResult driverRc;
    ZELResult result;
    std::u16string version;
  };
  // The bound counts characters without the terminator: 2 cuts "3.0" to "3.", and a negative bound
  // is treated like 0. If the driver refuses, its code is passed on with an empty text.
  const Case cases[] = {{10, 0, 0, u"3.0"}, {2, 0, 0, u"3."}, {0, 0, 0, u""}, {-4, 0, 0, u""},
                        {10, ZEL_ERR_NOTSUPPORTED, ZEL_ERR_NOTSUPPORTED, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    fake->versionRc = c.driverRc;
    // The bound -4 is raised to 0 before the conversion to size_t, which would otherwise turn it
    // into an enormous size. One element then remains for the terminator.
    std::vector<unsigned short> version(static_cast<size_t>(std::max(c.maxLength, 0)) + 1, '?');
    EXPECT_EQ(c.result, driver->getVersion(version.data(), c.maxLength));
    EXPECT_EQ(c.version, S(version.data()));
    // The driver is asked with a length of 8 whatever the caller's bound is, so the cutting is
    // done by the adapter afterwards.
    EXPECT_EQ(8, fake->askedVersionLength);
  }

  fake->connectionRc = ZEL_ERR_VERSIONMISMATCH;
  ZELConnection* connection = reinterpret_cast<ZELConnection*>(0x1);
  EXPECT_EQ(ZEL_ERR_VERSIONMISMATCH, driver->createConnection(&connection));
  EXPECT_EQ(reinterpret_cast<ZELConnection*>(0x1), connection);
  fake->connectionRc = 0;
  ASSERT_EQ(0, driver->createConnection(&connection));
  // This compares addresses, not texts: the connection refers to the same function name as the
  // driver adapter and has no copy of its own.
  EXPECT_EQ(driver->driverFunc, static_cast<ZEL3Connection*>(connection)->driverFunc);

  // The driver adapter answers only from its own record, always with 0.
  int32_t length = -1;
  EXPECT_EQ(0, driver->getErrorMessageLength(ZEL_ERR_VERSIONMISMATCH, &length));
  EXPECT_EQ(0, length);

  // The connection goes first because it still points at the name held by the driver adapter.
  connection->close();
  driver->close();
  EXPECT_EQ(0, live());
}

}  // namespace
