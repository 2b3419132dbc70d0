// Tracing without code: the setting TraceFile (and ZELMYSQL_TRACE) makes the driver append
// every trace record to a file, one line each: time, the server's id of the connection, the
// category, the duration of statements and client-library calls, the text. Parameter values
// stay out of the file unless TraceValues=1; the callback's texts are what they always were.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "flatenv.h"

namespace flattest {
namespace {

// Work inserts this as a parameter value, and the tests then search the file and the callback
// texts for it, so finding it means that a parameter value was written there.
const char kSecret[] = "s3cret-value";

// One parsed record. The connection number stands last here although it comes second in the file,
// so the initialiser in ReadTrace takes the capture groups out of order.
struct Line {
  std::string time, category, duration, text;
  unsigned long connection;
};

// Splits the file into records with one pattern per line. A line that does not match is reported
// as a test failure and left out of the result. A file that cannot be opened gives an empty
// vector, because the first getline already fails, so callers check for emptiness themselves.
std::vector<Line> ReadTrace(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  static const std::regex kLine(
      "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z) conn=(\\d+) ([a-z]+) "
      "(-|\\d+\\.\\d{6}s) (.*)");
  std::string text;
  // A record whose text held a raw line break would spill onto a second line, fail the pattern and
  // be reported, which enforces the rule of one line per record. The bound keeps a runaway file
  // from holding up the test.
  for (int n = 0; n < 100000 && std::getline(in, text); ++n) {
    std::smatch m;
    if (!std::regex_match(text, m, kLine)) {
      ADD_FAILURE() << "not a trace line: " << text;
      continue;
    }
    // Group 2 is the connection number and goes last, matching the member order of Line. The
    // pattern admits nothing but digits there, so stoul has a number to read.
    lines.push_back({m[1], m[3], m[4], m[5], std::stoul(m[2])});
  }
  return lines;
}

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zeltrace.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    path = dir + "/trace.log";
  }
  // rmdir removes nothing but an empty directory, so a test that creates another file in dir must
  // unlink it before this runs.
  void TearDown() override {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }

  // Connects with the connection string, runs a parameterised INSERT with the secret, a
  // SELECT, a transaction and a failing statement, and disconnects; the server's id of the
  // connection.
  unsigned long Work(const std::string& connectionString, TraceLog* log = nullptr) {
    Session s;
    Props loader;
    LoaderProps(loader);
    unsigned short message[64] = {0};
    EXPECT_EQ(0, F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                       s.driver.Out()));
    EXPECT_EQ(0, F().ZELDriver_CreateConnection(s.driver, s.connection.Out()));
    // Installed before the connect, so that the records of the login reach the log too; the first
    // test compares the number of callback messages with the number of lines in the file.
    if (log) {
      EXPECT_EQ(0, F().ZELConnection_SetCallbackEvent(s.connection, log, TraceLog::Callback));
    }
    Props props;
    ConnectProps(props);
    if (!connectionString.empty()) props.Set("ConnectionString", connectionString);
    if (F().ZELConnection_Connect(s.connection, props.Count(), props.Names(), props.Values()) != 0) {
      ADD_FAILURE() << "no connection";
      return 0;
    }
    s.Run({"CREATE TEMPORARY TABLE trace_t (k INT, v VARCHAR(40))"});
    Handle command, row, reader;
    s.Command(command);
    Wide sql("INSERT INTO trace_t VALUES (?, ?)");
    EXPECT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 2));
    EXPECT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
    auto* r = static_cast<ZELParameterRow*>(row.h);
    EXPECT_EQ(0, F().ZELParameterRow_SetParameterType(r, 0, nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
    EXPECT_EQ(0, F().ZELParameterRow_SetParameterType(r, 1, nullptr, 0, paramIN, ltSTRING, 0, 40, 40, 0));
    EXPECT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 7));
    // A writable copy with static storage, which stays valid through Execute and beyond. The
    // length passed with it is sizeof minus one, 12 here, leaving out the terminator.
    static char secret[sizeof kSecret];
    memcpy(secret, kSecret, sizeof kSecret);
    EXPECT_EQ(0, F().ZELWritableRow_SetString(row, 1, secret, sizeof kSecret - 1));
    EXPECT_EQ(0, F().ZELCommand_Execute(command, reader.Out()));
    Handle query, rows;
    s.Command(query);
    Wide select("SELECT CONNECTION_ID(), k FROM trace_t");
    EXPECT_EQ(0, F().ZELCommand_ExecuteImmediate(query, select.W(), rows.Out()));
    // Stays 0 when the SELECT yields no row, and the first test takes 0 as a failed run.
    unsigned long id = 0;
    if (rows.h && F().ZELReader_Next(rows) == 0) id = std::stoul(ValueText(rows, 0));
    rows.Close();
    void* tx = nullptr;
    EXPECT_EQ(0, F().ZELConnection_BeginTransaction(s.connection, &tx, 0));
    EXPECT_EQ(0, F().ZELConnection_Commit(s.connection, tx));
    // The misspelt keyword makes the server refuse the statement, which puts the error category
    // into the trace.
    Wide bad("SELEC 1");
    EXPECT_NE(0, F().ZELCommand_ExecuteImmediate(query, bad.W(), rows.Out()));
    EXPECT_NE("", Message(query, 1));
    return id;
  }

  std::string dir, path;
};

// A single run feeds both the callback and the file, so the two can be compared. The file is read
// after Work has returned and its local session is gone.
TEST_F(TraceFile, EveryRecordWithTimeConnectionCategoryAndDuration) {
  TraceLog log;
  const unsigned long id = Work("TraceFile=" + path, &log);
  ASSERT_NE(0u, id);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for group and others.
  EXPECT_EQ(0600u, st.st_mode & 0777) << "the trace may hold statements: the owner's alone";
  const std::vector<Line> lines = ReadTrace(path);
  ASSERT_FALSE(lines.empty());
  std::map<std::string, std::string> categoryOf;
  std::set<std::string> categories;
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    categories.insert(l.category);
    // A text that occurs several times keeps the category of its last record. A text that is
    // missing altogether yields an empty string in the lookups below, so those comparisons fail as
    // well.
    categoryOf[l.text] = l.category;
    EXPECT_EQ(std::string::npos, l.text.find(kSecret)) << "a parameter value in the file";
    // Before the login the server has given no id; from then on it is the connection's.
    if (l.text != "MySQL - mysql_init" && l.text != "MySQL - mysql_real_connect") {
      // The expected id is what SELECT CONNECTION_ID() returned inside Work, so the number in the
      // file is checked against the server's own answer.
      EXPECT_EQ(id, l.connection);
    }
    // Statements and library calls carry their duration.
    if (l.category == "statement" || l.category == "execute" || l.category == "transaction" ||
        l.text == "MySQL - mysql_real_connect") {
      EXPECT_NE("-", l.duration);
    }
  }
  for (const char* c : {"statement", "execute", "connect", "transaction", "error", "vendor"})
    EXPECT_TRUE(categories.count(c)) << c;
  EXPECT_EQ("connect", categoryOf["MySQL - mysql_real_connect"]);
  EXPECT_EQ("transaction", categoryOf["BEGIN WORK"]);
  EXPECT_EQ("execute", categoryOf["MySQL - mysql_real_query"]);
  EXPECT_EQ("error", categoryOf["MySQL - mysql_error"]);
  EXPECT_EQ("vendor", categoryOf["MySQL - mysql_fetch_row"]);
  EXPECT_EQ("statement", categoryOf["INSERT INTO trace_t VALUES (?, ?) /* parameter values not "
                                    "shown (TraceValues=1 shows them) */"]);
  // The callback's texts are as before: the statement with its values, and the same records.
  bool withValue = false;
  for (const std::string& t : log.Texts()) withValue = withValue || t.find(kSecret) != std::string::npos;
  EXPECT_TRUE(withValue) << "the callback text has the value, as it always had";
  // Equal counts mean one line per callback message. Lines that ReadTrace rejects are not counted,
  // so a malformed one shows up here too.
  EXPECT_EQ(log.messages.size(), lines.size());
  for (const auto& m : log.messages) EXPECT_NE(0, m.first) << m.second;
}

TEST_F(TraceFile, ValuesOnlyWithTraceValuesAndTheEnvironmentNamesAFileToo) {
  Work("TraceFile=" + path + ",TraceValues=1");
  bool seen = false;
  for (const Line& l : ReadTrace(path)) seen = seen || l.text.find(kSecret) != std::string::npos;
  EXPECT_TRUE(seen) << "TraceValues=1 writes the values";

  // Without the setting, ZELMYSQL_TRACE names the file; the setting wins over it.
  const std::string other = dir + "/env.log";
  setenv("ZELMYSQL_TRACE", other.c_str(), 1);
  // With an empty string Work sets no ConnectionString property, which leaves the environment
  // variable as the source of the file name.
  Work("");
  // Counted after the run that used the environment, so that the growth checked below comes from
  // the next run, where both the variable and the setting name a file.
  const size_t before = ReadTrace(path).size();
  Work("TraceFile=" + path);
  unsetenv("ZELMYSQL_TRACE");
  const std::vector<Line> fromEnv = ReadTrace(other);
  EXPECT_FALSE(fromEnv.empty());
  for (const Line& l : fromEnv) EXPECT_EQ(std::string::npos, l.text.find(kSecret));
  EXPECT_GT(ReadTrace(path).size(), before) << "appended to, not replaced";
  EXPECT_EQ(fromEnv.size(), ReadTrace(other).size()) << "the setting's connection wrote elsewhere";
  // TearDown unlinks trace.log alone, and its rmdir would fail with this file still in the
  // directory.
  unlink(other.c_str());
}

// The refusal must carry the name of the setting, the path and the system's reason. The parent
// folders are missing from the fresh temporary directory, so opening the file gives "No such file
// or directory".
TEST_F(TraceFile, AFileThatCannotBeOpenedRefusesTheConnect) {
  Handle driver, connection;
  ASSERT_EQ(0, LoadDriver(driver));
  ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
  Props props;
  ConnectProps(props);
  props.Set("ConnectionString", "TraceFile=" + dir + "/no/such/folder/trace.log");
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM,
            F().ZELConnection_Connect(connection, props.Count(), props.Names(), props.Values()));
  EXPECT_EQ("TraceFile: " + dir + "/no/such/folder/trace.log: No such file or directory",
            Message(connection, ZEL_ERR_INVALIDPARAM));
}

}  // namespace
}  // namespace flattest
