// What the real server cannot show of parameter binding: the exact texts of a procedure call
// (the server only sees them, the trace names the procedure), an escaping failure of the client
// library, and the statement assembled for a handle in the server's backslash-free mode.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "mycomm.h"
#include "mylib.h"
#include "myparam.h"
#include "myvalue.h"

namespace {

// State shared by the fake library functions below. A test fills in the answers before execute and
// afterwards reads in sent which statements went out, in order.
struct Fake {
  std::vector<std::string> sent;
  bool escapeFails = false;
  // The row holds bare pointers, so the texts must outlive the call; the tests use literals.
  // lengths needs one entry for each column of row.
  std::vector<const char *> row;
  std::vector<unsigned long> lengths;
  int results = 0;  // further results the last statement left
} g_proc;

// The fakes ignore the result pointer, so any non-null address will do. It is no real result and
// must not reach the real library.
MYSQL_RES *const kRes = reinterpret_cast<MYSQL_RES *>(&g_proc);

// Copies exactly n bytes, because the library's call takes a counted text and not a terminated
// one.
int RealQuery(MYSQL *, const char *q, unsigned long n) {
  g_proc.sent.emplace_back(q, n);
  return 0;
}
// Backslashes before quotes and backslashes, as the library does by default.
unsigned long Escape(MYSQL *, char *to, const char *from, unsigned long n) {
  // The value with which the library reports that it could not escape a text.
  if (g_proc.escapeFails) return static_cast<unsigned long>(-1);
  // The target needs room for 2 * n + 1 bytes: in the worst case each byte is doubled, and the
  // terminator follows.
  char *p = to;
  for (unsigned long i = 0; i < n; ++i) {
    if (from[i] == '\'' || from[i] == '\\') *p++ = '\\';
    *p++ = from[i];
  }
  *p = 0;
  return static_cast<unsigned long>(p - to);
}
MYSQL_RES *StoreResult(MYSQL *) { return kRes; }
// Hands out the same row on each call, so a loop that fetched until null would not end while a row
// is set.
MYSQL_ROW FetchRow(MYSQL_RES *) { return const_cast<MYSQL_ROW>(g_proc.row.data()); }
unsigned long *FetchLengths(MYSQL_RES *) { return g_proc.lengths.data(); }
void FreeResult(MYSQL_RES *) {}
// 0 means another result follows and -1 means there is none. With results at 1 the first call
// gives 0 and the second -1.
int NextResult(MYSQL *) { return g_proc.results-- > 0 ? 0 : -1; }
unsigned long ServerVersion(MYSQL *) { return 101119; }
unsigned FieldCount(MYSQL *) { return 0; }
// Four characters, which the length check after a successful retry relies on.
const char *Error(MYSQL *) { return "none"; }
my_ulonglong AffectedRows(MYSQL *) { return 0; }
// The server's status flags as the library reports them; no character set.
unsigned g_serverStatus = 0;
my_bool Info(MYSQL *, enum mariadb_value value, void *arg, ...) {
  if (value != MARIADB_CONNECTION_SERVER_STATUS) return 1;
  *static_cast<unsigned int *>(arg) = g_serverStatus;
  return 0;
}

// Puts the fakes into the global function pointers of the client library and gives a command a
// connection that never reached a server. The pointers are shared by the whole process, so
// TearDown must put the saved ones back for other tests.
class ParamProcText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filled by position, so this list must keep the order of the members of saved.
    saved = {pmysql_real_query,  pmysql_real_escape_string, pmysql_store_result,
             pmysql_fetch_row,   pmysql_fetch_lengths,      pmysql_free_result,
             pmysql_next_result, pmysql_get_server_version, pmysql_field_count,
             pmysql_error,       pmysql_affected_rows,      pmariadb_get_infov};
    pmysql_real_query = RealQuery;
    pmysql_real_escape_string = Escape;
    pmysql_store_result = StoreResult;
    pmysql_fetch_row = FetchRow;
    pmysql_fetch_lengths = FetchLengths;
    pmysql_free_result = FreeResult;
    pmysql_next_result = NextResult;
    pmysql_get_server_version = ServerVersion;
    pmysql_field_count = FieldCount;
    pmysql_error = Error;
    pmysql_affected_rows = AffectedRows;
    pmariadb_get_infov = Info;
    g_serverStatus = 0;
    g_proc = Fake();
    memset(&handle, 0, sizeof handle);
    conn.pConnection = &handle;
    comm = new MYSQLCommand();
    // The test holds its own reference from here to the Release in TearDown.
    comm->AddRef();
    comm->setConnection(&conn);
  }
  void TearDown() override {
    // Released while the fakes are still in place, so a library call made on the way out cannot
    // reach the real library with the fake handle.
    comm->Release();
    // Detached before conn is destroyed, since the handle is a member of this fixture and was not
    // opened by the library.
    conn.pConnection = nullptr;
    pmysql_real_query = saved.realQuery;
    pmysql_real_escape_string = saved.escape;
    pmysql_store_result = saved.storeResult;
    pmysql_fetch_row = saved.fetchRow;
    pmysql_fetch_lengths = saved.fetchLengths;
    pmysql_free_result = saved.freeResult;
    pmysql_next_result = saved.nextResult;
    pmysql_get_server_version = saved.serverVersion;
    pmysql_field_count = saved.fieldCount;
    pmysql_error = saved.error;
    pmysql_affected_rows = saved.affectedRows;
    pmariadb_get_infov = saved.info;
  }
  // Copies the text because prepare takes a pointer to non-const 16-bit units. The option is set
  // on each call, so one test can switch between a statement and a procedure name. A failed ASSERT
  // in here leaves only this helper, not the test that called it.
  void Prepare(const char16_t *text, unsigned short count, bool procedure) {
    std::u16string s(text);
    ASSERT_EQ(comm->setOption(eCommStoredProc, procedure), 0);
    ASSERT_EQ(comm->prepare(reinterpret_cast<unsigned short *>(&s[0]), count), 0);
  }
  // Passes the address of its own argument, which is gone when SetInt returns; execute can send
  // the number only if setParameter has taken it by then.
  SQLResult SetInt(unsigned short n, int32_t v, STMTParamType dir = paramIN) {
    return comm->setParameter(n, 0, dir, ltINT32, 0, 0, 0, 4, &v, 0);
  }
  SQLResult SetText(unsigned short n, const char *s, STMTParamType dir = paramIN) {
    // The length counts the terminator, which does not show up in the statement: "x" is bound with
    // 2 bytes and sent as 'x'.
    return comm->setParameter(n, 0, dir, ltSTRING, 0, 0, 0, uint32_t(strlen(s) + 1),
                              const_cast<char *>(s), 0);
  }
  struct {
    decltype(pmysql_real_query) realQuery;
    decltype(pmysql_real_escape_string) escape;
    decltype(pmysql_store_result) storeResult;
    decltype(pmysql_fetch_row) fetchRow;
    decltype(pmysql_fetch_lengths) fetchLengths;
    decltype(pmysql_free_result) freeResult;
    decltype(pmysql_next_result) nextResult;
    decltype(pmysql_get_server_version) serverVersion;
    decltype(pmysql_field_count) fieldCount;
    decltype(pmysql_error) error;
    decltype(pmysql_affected_rows) affectedRows;
    decltype(pmariadb_get_infov) info;
  } saved;
  MYSQL handle;
  MYSQLConnection conn;
  MYSQLCommand *comm = nullptr;
};

// Parameters count from 1 but the variables from 0, so parameter 2 is @arg1. The output parameter
// is assigned its bound value too, and only the OUT and INOUT ones are selected after the call.
TEST_F(ParamProcText, WorkedExampleSendsAssignmentCallAndReadBack) {
  Prepare(u"get_total", 3, true);
  ASSERT_EQ(SetInt(1, 7), 0);
  ASSERT_EQ(SetInt(2, 0, paramOUT), 0);
  ASSERT_EQ(SetText(3, "x", paramINOUT), 0);
  // Answers the final select: the first column belongs to parameter 2 and the second to parameter
  // 3.
  g_proc.row = {"42", "xy"};
  g_proc.lengths = {2, 2};
  g_proc.results = 1;  // the call's final status
  ASSERT_EQ(comm->execute(nullptr), 0);
  const std::vector<std::string> expected = {"set @arg0='7', @arg1='0', @arg2='x'",
                                             "call get_total(@arg0, @arg1, @arg2)",
                                             "select @arg1, @arg2"};
  EXPECT_EQ(g_proc.sent, expected);
  // The indicator starts at 5 so that the 0 for "not null" is seen to be written.
  int32_t value = 0, ind = 5;
  EXPECT_EQ(comm->getParameter(2, 0, &value, 4, &ind), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ind, 0);
  // Just enough for "xy" and its terminator.
  char text[3];
  EXPECT_EQ(comm->getParameter(3, 0, text, sizeof text, &ind), 0);
  EXPECT_STREQ(text, "xy");
}

// Without parameters a single statement goes out. With inputs only, the select is left out. With
// eleven, only the return value is read back, and its name @arg10 has a two-digit number.
TEST_F(ParamProcText, OtherShapesOfTheCall) {
  struct Case {
    const char *name;
    const char16_t *proc;
    unsigned short count;
    std::vector<std::string> expected;
  } const cases[] = {
      {"no parameters", u"get_total", 0, {"CALL get_total()"}},
      {"input only, NULL and a quote",
       u"p",
       2,
       {"set @arg0=NULL, @arg1='it\\'s'", "call p(@arg0, @arg1)"}},
      {"eleven",
       u"p11",
       11,
       {"set @arg0='0', @arg1='1', @arg2='2', @arg3='3', @arg4='4', @arg5='5', @arg6='6', "
        "@arg7='7', @arg8='8', @arg9='9', @arg10='10'",
        "call p11(@arg0, @arg1, @arg2, @arg3, @arg4, @arg5, @arg6, @arg7, @arg8, @arg9, @arg10)",
        "select @arg10"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so the statements of the last case must be dropped here.
    g_proc.sent.clear();
    Prepare(c.proc, c.count, true);
    if (c.count == 2) {
      int32_t unused = 0;
      // The last argument marks the value as null, so the number is ignored and an unquoted NULL
      // is sent.
      ASSERT_EQ(comm->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &unused, 1), 0);
      ASSERT_EQ(SetText(2, "it's"), 0);
    }
    if (c.count == 11) {
      // Each value equals the number of its variable, so a value in the wrong place would show in
      // the text.
      for (unsigned short i = 1; i <= 10; ++i) ASSERT_EQ(SetInt(i, i - 1), 0);
      ASSERT_EQ(SetInt(11, 10, paramRET), 0);
      g_proc.row = {"10"};
      g_proc.lengths = {2};
    }
    EXPECT_EQ(comm->execute(nullptr), 0);
    EXPECT_EQ(g_proc.sent, c.expected);
    comm->close();
  }
}

TEST_F(ParamProcText, AnEscapingFailureSendsNothing) {
  Prepare(u"SELECT ?", 1, false);
  ASSERT_EQ(SetText(1, "abc"), 0);
  g_proc.escapeFails = true;
  EXPECT_EQ(comm->execute(nullptr), ZEL_ERR_INVALIDXLATION);
  // The message is the command's own, not the library's last text.
  unsigned short len = 0;
  ASSERT_EQ(comm->getErrorMessageLen(&len), 0);
  // The reported length leaves out the terminator, hence one more unit here and one less when the
  // text is compared.
  std::vector<unsigned short> text(len + 1u);
  ASSERT_EQ(comm->getErrorMessage(text.data()), 0);
  EXPECT_EQ(std::string(text.begin(), text.end() - 1),
            "A parameter value could not be escaped for the connection");
  Prepare(u"p", 1, true);
  ASSERT_EQ(SetText(1, "abc"), 0);
  EXPECT_EQ(comm->execute(nullptr), ZEL_ERR_INVALIDXLATION);
  // Covers both failed runs: for the procedure not even the assignment went out, so escaping must
  // be finished before the first statement is sent.
  EXPECT_TRUE(g_proc.sent.empty());
  g_proc.escapeFails = false;
  // Nothing is bound again, so a failed execution must keep the parameters. The two statements are
  // the assignment and the call, as an input needs no select.
  EXPECT_EQ(comm->execute(nullptr), 0);
  EXPECT_EQ(g_proc.sent.size(), 2u);
  ASSERT_EQ(comm->getErrorMessageLen(&len), 0);
  EXPECT_EQ(len, 4u) << "the library's text again after a new execution";
}

// One prepared command runs in both modes, so the mode must be looked up at each execution.
// Without escapes 'a\' is a complete text and the first ? is the marker. With them \' does not end
// the text, which runs on to the quote before the second ?, and that one is replaced.
TEST_F(ParamProcText, TheServerModeIsReadFromTheHandle) {
  Prepare(u"SELECT 'a\\', ?, '?'", 1, false);
  g_serverStatus = SERVER_STATUS_NO_BACKSLASH_ESCAPES;
  ASSERT_EQ(SetInt(1, 1), 0);
  ASSERT_EQ(comm->execute(nullptr), 0);
  g_serverStatus = 0;
  ASSERT_EQ(comm->execute(nullptr), 0);
  const std::vector<std::string> expected = {"SELECT 'a\\', '1', '?'", "SELECT 'a\\', ?, ''1''"};
  EXPECT_EQ(g_proc.sent, expected);
}

}  // namespace

namespace {

TEST_F(ParamProcText, ParamsLengthCountsNullsAndDoubledBytes) {
  Prepare(u"SELECT ?, ?", 2, false);
  int32_t unused = 0;
  ASSERT_EQ(comm->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &unused, 1), 0);
  ASSERT_EQ(SetText(2, "abc"), 0);
  uint32_t length = 0;
  EXPECT_EQ(comm->getParamsLength(&length), 0);
  // 5 for the NULL, 6 for the three bytes of "abc" counted twice as if all needed escaping, and 1
  // more, 12 in all. No execution is needed to ask for the length.
  EXPECT_EQ(length, 5u + 6u + 1u);
}

}  // namespace
