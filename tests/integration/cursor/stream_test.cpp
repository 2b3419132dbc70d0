// Streamed results (ResultMode=Stream): the connection refuses every other sender while rows are
// unread and the reader goes on; closing early drops the rest; failures in the middle of a
// stream end next with 12 and the library's message; the setting itself. On the text and on the
// binary path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "cursorenv.h"

namespace curtest {
namespace {

const Profile kStreamed = {"Streamed", false, true};
const Profile kBinaryStreamed = {"BinaryStreamed", false, true, true};
const char kBusy[] =
    "A streamed result is still open on this connection: close its reader before sending "
    "another statement";

std::string ConnectionError(SQLConnection *conn) {
  unsigned short len = 0;
  if (conn->getErrorMessageLen(&len) != 0) return "<no message>";
  std::vector<unsigned short> text(len + 1u, 0xFFFF);
  conn->getErrorMessage(text.data());
  return zeltest::utf8(text.data());
}

// The integer of a column: seq is a BIGINT UNSIGNED (ltBCD, which getInt64 still reads), small
// literals are INT.
int64_t Int(SQL5Cursor *cur, unsigned short col) {
  unsigned short type = 0, sub = 0;
  EXPECT_EQ(cur->getColumnType(col, &type, &sub), 0);
  int64_t v = -1;
  int32_t i = -1;
  BOOL isNull = 1;
  if (type == ltINT64 || type == ltBCD) {
    EXPECT_EQ(cur->getInt64(col, &v, &isNull), 0);
  } else {
    EXPECT_EQ(cur->getLong(col, &i, &isNull), 0);
    v = i;
  }
  EXPECT_EQ(isNull, 0);
  return v;
}

// The server's number of a driver connection.
int32_t ThreadId(SQLConnection *conn) {
  Command cmd(conn);
  Cursor cur;
  EXPECT_EQ(cmd.Run("SELECT CONNECTION_ID()", &cur), 0) << cmd.Error();
  if (!cur.p || cur.p->next() != 0) return 0;
  return static_cast<int32_t>(Int(cur.p, 1));
}

class StreamTest : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override { ASSERT_EQ(conn.Connect(GetParam()), 0); }
  Connection conn;
};

TEST_P(StreamTest, OtherSendersAreRefusedWhileRowsAreUnreadAndTheReaderGoesOn) {
  const std::string proc = Unique("stream_out");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE PROCEDURE " + proc + "(OUT o INT) SET o = 7");

  Command reader(conn.p);
  Cursor cur;
  TraceLog log;
  log.Install(conn.p);
  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_1000", &cur), 0) << reader.Error();
  log.Remove(conn.p);
  const auto took = [&log](const std::string &call) {
    return std::find(log.texts.begin(), log.texts.end(), call) != log.texts.end();
  };
  EXPECT_EQ(took(kUseResult), !GetParam().binary);
  EXPECT_EQ(took(kStmtExecuteDirect), GetParam().binary);
  EXPECT_FALSE(took(kStoreResult) || took(kStmtStoreResult));
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Int(cur.p, 1), 1);

  Command other(conn.p), prepared(conn.p), call(conn.p);
  ASSERT_EQ(prepared.Prepare("SELECT 2", 0), 0);
  ASSERT_EQ(call.p->setOption(eCommStoredProc, 1), 0);
  ASSERT_EQ(call.Prepare(proc, 1), 0);
  int32_t out = 0;
  ASSERT_EQ(call.p->setParameter(1, 0, paramOUT, ltINT32, 0, 0, 0, 4, &out, 0), 0);
  ULONGP id = 0;
  struct Sender {
    const char *name;
    std::function<SQLResult()> send;
    std::function<std::string()> message;
  } const senders[] = {
      {"another command", [&] { Cursor c; return other.Run("SELECT 1", &c); },
       [&] { return other.Error(); }},
      {"a prepared statement", [&] { Cursor c; return prepared.Execute(&c); },
       [&] { return prepared.Error(); }},
      {"a procedure read-back", [&] { return call.Execute(); }, [&] { return call.Error(); }},
      {"begin", [&] { return conn.p->beginTransaction(id); },
       [&] { return ConnectionError(conn.p); }},
      {"commit", [&] { return conn.p->commit(id); }, [&] { return ConnectionError(conn.p); }},
      {"rollback", [&] { return conn.p->rollback(id); },
       [&] { return ConnectionError(conn.p); }},
  };
  for (const Sender &s : senders) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.send(), 5);
    EXPECT_EQ(s.message(), kBusy);
  }

  // Nothing of the stream was lost.
  for (int64_t row = 2; row <= 1000; ++row) {
    ASSERT_EQ(cur.p->next(), 0) << row;
    ASSERT_EQ(Int(cur.p, 1), row);
  }
  EXPECT_EQ(cur.p->next(), 10);
  EXPECT_EQ(cur.p->next(), 10);
  // Once the rows are read the connection is free, before the reader closes.
  EXPECT_EQ(call.Execute(), 0) << call.Error();
  int32_t ind = -1;
  EXPECT_EQ(call.p->getParameter(1, 0, &out, 4, &ind), 0);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(conn.p->beginTransaction(id), 0) << ConnectionError(conn.p);
  EXPECT_EQ(conn.p->rollback(id), 0) << ConnectionError(conn.p);
  setup.Ok("DROP PROCEDURE " + proc);
}

// A procedure's further results are dropped at the end of the first one's rows, so the
// connection is free then as after a plain statement.
TEST_P(StreamTest, AProcedureCallFreesTheConnectionAtTheEndOfItsRows) {
  const std::string proc = Unique("stream_two");
  Command setup(conn.p);
  setup.Ok("CREATE OR REPLACE PROCEDURE " + proc +
           "() BEGIN SELECT 1 UNION SELECT 2; SELECT 3; END");
  Command reader(conn.p), other(conn.p);
  Cursor cur;
  ASSERT_EQ(reader.Run("CALL " + proc + "()", &cur), 0) << reader.Error();
  ASSERT_EQ(cur.p->next(), 0);
  Cursor refused;
  EXPECT_EQ(other.Run("SELECT 1", &refused), 5);
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Int(cur.p, 1), 2);
  EXPECT_EQ(cur.p->next(), 10);
  Cursor next;
  ASSERT_EQ(other.Run("SELECT 4", &next), 0) << other.Error();
  ASSERT_EQ(next.p->next(), 0);
  EXPECT_EQ(Int(next.p, 1), 4);
  next.Reset();
  cur.Reset();
  setup.Ok("DROP PROCEDURE " + proc);
}

// Several statements in one text: results after the one handed out are dropped as a
// procedure's are, without storing them.
TEST(StreamStatements, ResultsAfterTheFirstAreDropped) {
  Connection conn;
  ASSERT_EQ(conn.Open("", "", "ResultMode=Stream,MultiStatements=1"), 0);
  Command cmd(conn.p), other(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run("DO 1; SELECT seq FROM seq_1_to_1000", &cur), 0) << cmd.Error();
  EXPECT_EQ(cur.p, nullptr);
  ASSERT_EQ(cmd.Run("SELECT seq FROM seq_1_to_3; SELECT 9", &cur), 0) << cmd.Error();
  for (int64_t row = 1; row <= 3; ++row) {
    ASSERT_EQ(cur.p->next(), 0);
    EXPECT_EQ(Int(cur.p, 1), row);
  }
  EXPECT_EQ(cur.p->next(), 10);
  Cursor next;
  ASSERT_EQ(other.Run("SELECT 4", &next), 0) << other.Error();
  ASSERT_EQ(next.p->next(), 0);
  EXPECT_EQ(Int(next.p, 1), 4);
}

TEST_P(StreamTest, ClosingEarlyDropsTheRestAndRowsAffectedCountsTheRowsRead) {
  Command reader(conn.p);
  Cursor cur;
  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_100000", &cur), 0) << reader.Error();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cur.p->next(), 0);
  int32_t rows = -5;
  EXPECT_EQ(reader.p->getRowsAffected(&rows), 0);
  EXPECT_EQ(rows, 10) << "the rows read so far";

  // Running the same command again drops its own stream; the old cursor reads nothing more.
  Cursor again;
  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_5", &again), 0) << reader.Error();
  EXPECT_EQ(cur.p->next(), 10);
  cur.Reset();
  for (int64_t row = 1; row <= 5; ++row) {
    ASSERT_EQ(again.p->next(), 0);
    EXPECT_EQ(Int(again.p, 1), row);
  }
  EXPECT_EQ(again.p->next(), 10);
  EXPECT_EQ(reader.p->getRowsAffected(&rows), 0);
  EXPECT_EQ(rows, 5) << "the count the stored reading gives";

  ASSERT_EQ(reader.Run("SELECT seq FROM seq_1_to_100000", &cur), 0) << reader.Error();
  ASSERT_EQ(cur.p->next(), 0);
  cur.Reset();  // closes the result: the 99 999 rows left are read and dropped
  Command other(conn.p);
  Cursor next;
  ASSERT_EQ(other.Run("SELECT 6", &next), 0) << other.Error();
  ASSERT_EQ(next.p->next(), 0);
  EXPECT_EQ(Int(next.p, 1), 6);
}

// Failures on the way end next with 12 and the library's message, again on every call, and
// never as an end of data; the reader and the command still close.
TEST_P(StreamTest, FailuresInTheMiddleOfAStreamAreReported) {
  const objenv::Client &client = objenv::Client::Get();
  const char kLong[] = "SELECT seq, REPEAT('x', 100) FROM seq_1_to_5000000";
  struct Case {
    const char *name;
    const char *settings;
    const char *select;
    const char *kill;  // sent on a connection of its own after the first row, or null
    unsigned long packetLimit;  // the library's packet limit while connecting, 0 to keep it
    std::vector<std::string> messages;  // any of these
    bool usableAfter;
  } const cases[] = {
      {"query killed", "ResultMode=Stream", kLong, "KILL QUERY ", 0,
       {"Query execution was interrupted"}, true},
      {"connection killed", "ResultMode=Stream", kLong, "KILL ", 0,
       {"Lost connection to server during query", "Connection was killed"}, false},
      {"row above the packet limit", "ResultMode=Stream",
       "SELECT seq, IF(seq = 3, REPEAT('y', 2000000), 'x') FROM seq_1_to_5", nullptr, 1 << 20,
       {"Lost connection to server during query"}, false},
      // The first rows fill the server's buffer, so they come before the server stalls.
      {"read time-out", "ResultMode=Stream,ReadTimeout=1",
       "SELECT seq, REPEAT('x', 1000), IF(seq = 100, SLEEP(3), 0) FROM seq_1_to_200", nullptr, 0,
       {"Lost connection to server during query", "Read timeout"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Connection own;
    unsigned long *limit = client.get_parameters()->p_max_allowed_packet;
    const unsigned long saved = *limit;
    if (c.packetLimit) *limit = c.packetLimit;
    SQLResult connected = own.Open("", "", c.settings);
    if (connected == 0) connected = own.UsePath(GetParam().path());
    *limit = saved;
    ASSERT_EQ(connected, 0);
    const int32_t thread = ThreadId(own.p);

    auto cmd = std::make_unique<Command>(own.p);
    Cursor cur;
    ASSERT_EQ(cmd->Run(c.select, &cur), 0) << cmd->Error();
    ASSERT_EQ(cur.p->next(), 0);
    if (c.kill) {
      Raw killer(false);
      const std::string kill = c.kill + std::to_string(thread);
      ASSERT_EQ(client.query(killer.m, kill.c_str()), 0) << client.error(killer.m);
    }
    SQLResult rc = 0;
    long rows = 1;
    for (; rows < 5000000 && (rc = cur.p->next()) == 0; ++rows) {
    }
    EXPECT_EQ(rc, 12) << "after " << rows << " rows";
    EXPECT_EQ(cur.p->next(), 12);
    const std::string message = cmd->Error();
    EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), message), c.messages.end())
        << message;
    std::string cursorMessage;
    {
      unsigned short len = 0;
      ASSERT_EQ(cur.p->getErrorMessageLen(&len), 0);
      std::vector<unsigned short> text(len + 1u);
      cur.p->getErrorMessage(text.data());
      cursorMessage = zeltest::utf8(text.data());
    }
    EXPECT_EQ(cursorMessage, message);
    cur.Reset();
    EXPECT_EQ(cmd->p->close(), 0);
    cmd.reset();
    Command after(own.p);
    Cursor one;
    EXPECT_EQ(after.Run("SELECT 1", &one) == 0, c.usableAfter) << after.Error();
  }
}

TEST_P(StreamTest, DisconnectingUnderAnOpenStreamLetsItGo) {
  Command reader(conn.p);
  Cursor cur;
  ASSERT_EQ(reader.Run("SELECT seq, REPEAT('x', 100) FROM seq_1_to_5000000", &cur), 0);
  ASSERT_EQ(cur.p->next(), 0);
  // The rows left are not read: the connection closes with them on the wire, and the reader
  // fails rather than end as if it had them all.
  EXPECT_EQ(conn.p->disconnect(), 0);
  EXPECT_EQ(cur.p->next(), 12);
  cur.Reset();
  EXPECT_EQ(reader.p->close(), 0);
  Cursor refused;
  EXPECT_EQ(reader.Run("SELECT 1", &refused), 4);
}

INSTANTIATE_TEST_SUITE_P(Paths, StreamTest, ::testing::Values(kStreamed, kBinaryStreamed),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return info.param.name;
                         });

TEST(StreamSetting, ResultModeIsReadAtConnect) {
  struct Case {
    const char *settings;
    SQLResult connect;
    const char *call;  // the trace of the call that takes a result
    const char *message;
  } const cases[] = {
      {"", 0, "MySQL - mysql_store_result", ""},
      {"ResultMode=Store", 0, "MySQL - mysql_store_result", ""},
      {"resultmode=STREAM", 0, "MySQL - mysql_use_result", ""},
      {"ResultMode = stream , IgnoreUnknownSettings=1, Other=1", 0, "MySQL - mysql_use_result",
       ""},
      {"ResultMode=", 0, "MySQL - mysql_store_result", ""},
      {"ResultMode=Fast", 9, nullptr,
       "ResultMode: \"Fast\" is not one of Store, Stream, Cursor"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    Connection conn;
    ASSERT_EQ(conn.Open("", "", c.settings), c.connect);
    if (!c.call) {
      EXPECT_EQ(ConnectionError(conn.p), c.message);
      continue;
    }
    Command cmd(conn.p);
    Cursor cur;
    TraceLog log;
    log.Install(conn.p);
    ASSERT_EQ(cmd.Run("SELECT 1", &cur), 0) << cmd.Error();
    log.Remove(conn.p);
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), c.call), log.texts.end());
  }
}

}  // namespace
}  // namespace curtest
