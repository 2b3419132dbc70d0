// The connection's own operations that no host reaches directly: the trace record and the
// handle accessors the layer's commands use.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "myconn.h"
#include "mydriver.h"
#include "mylib.h"

namespace {

// Drives the trace path of a MYSQLConnection: a test registers Record through setOption, calls
// sqlTrace, and compares what Record copied into these vectors with the expected text, context and
// category. The vectors are file-level because Record is a plain function with no access to the
// fixture, so they must be emptied between tests or cases. The last tests register nothing and
// look at a connection that has no handle.
std::vector<std::u16string> g_messages;
std::vector<LONGP> g_contexts;
std::vector<int32_t> g_categories;

CBRType Record(CBType, void *info) {
  const TRACEDesc *desc = static_cast<const TRACEDesc *>(info);
  g_messages.emplace_back(reinterpret_cast<const char16_t *>(desc->szTrace));
  g_contexts.push_back(desc->iCBInfo);
  // Everything after the message is zero.
  size_t n = g_messages.back().size();
  // Starts at the terminator itself: "BEGIN WORK" has 10 units, so units 10 to 9999 must be zero.
  for (size_t i = n; i < 10000; ++i)
    if (desc->szTrace[i] != 0) ADD_FAILURE() << "unit " << i << " not cleared";
  g_categories.push_back(desc->eTraceCat);
  EXPECT_EQ(desc->uTotalMsgLen, 0);
  // Answers abort on purpose, so the zero that callers expect from sqlTrace shows that the answer
  // is ignored.
  return cbrABORT;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_contexts.clear();
  }
  // GoogleTest builds a new fixture for each test, so a callback set in one test is absent from
  // the next.
  MYSQLConnection conn;
};

TEST_F(TraceTest, WithoutACallbackNothingIsFormed) {
  // A non-zero pattern makes even a clearing of the record visible.
  memset(&conn.traceDesc, 0x5A, sizeof conn.traceDesc);
  EXPECT_EQ(conn.sqlTrace("SELECT 1", 7), 0);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&conn.traceDesc);
  for (size_t i = 0; i < sizeof conn.traceDesc; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
}

TEST_F(TraceTest, MessagesAreCutReadAsAnsiAndCarryTheContext) {
  ASSERT_EQ(conn.setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record)), 0);
  ASSERT_EQ(conn.setOption(eConnCallBackInfo, -2), 0);
  struct Case {
    const char *name;
    std::string message;
    std::u16string traced;
  } cases[] = {
      {"plain", "BEGIN WORK", u"BEGIN WORK"},
      {"empty", "", u""},
      // UTF-8 bytes of a Unicode connection reach the callback as Windows-1252 characters.
      {"ansi", "caf\xc3\xa9 \x80", u"caf\u00c3\u00a9 \u20ac"},
      {"long", std::string(12000, 's'), std::u16string(9999, u's')},
      {"longest kept", std::string(9999, 'k'), std::u16string(9999, u'k')},
  };
  // The 12000-unit message is cut to 9999, which leaves the last of 10000 units for the
  // terminator; one of exactly 9999 passes whole.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    EXPECT_EQ(conn.sqlTrace(c.message.c_str(), 1), 0) << "the callback's answer changes nothing";
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], c.traced);
    EXPECT_EQ(g_contexts.back(), -2);
  }
  // A null message still reaches the callback, as empty text; the previous record held 9999 units,
  // so an empty last entry must be new.
  EXPECT_EQ(conn.sqlTrace(nullptr, 0), 0);
  EXPECT_EQ(g_messages.back(), u"");
}

TEST_F(TraceTest, EachMessageCarriesItsCategory) {
  ASSERT_EQ(conn.setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record)), 0);
  // With 0 given, the category follows from the text; COMMIT shows a given category being kept.
  struct Case {
    const char *message;
    unsigned short given;
    int32_t category;
  } cases[] = {
      {"SELECT 1", 0, traceSTMT},
      {"COMMIT", traceTRANSACT, traceTRANSACT},
      {"MySQL - mysql_init", 0, traceCONNECT},
      {"MySQL - mysql_real_connect", 0, traceCONNECT},
      {"MySQL - mysql_close", 0, traceCONNECT},
      {"MySQL - connected to db1:3306", 0, traceCONNECT},
      {"MySQL - mysql_real_query", 0, traceQEXECUTE},
      {"MySQL - mysql_stmt_execute", 0, traceQEXECUTE},
      {"MySQL - mariadb_stmt_execute_direct", 0, traceQEXECUTE},
      {"MySQL - mysql_stmt_prepare", 0, traceQPREPARE},
      {"MySQL - mysql_error", 0, traceERROR},
      {"MySQL - mysql_stmt_error", 0, traceERROR},
      {"MySQL - mysql_fetch_row", 0, traceVENDOR},
      {"MySQL - db_skip_result", 0, traceVENDOR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    g_categories.clear();
    EXPECT_EQ(conn.sqlTrace(c.message, c.given), 0);
    ASSERT_EQ(g_categories.size(), 1u);
    EXPECT_EQ(g_categories[0], c.category);
  }
}

TEST_F(TraceTest, HandleAccessorsWithoutAHandleGiveFour) {
  // The address is only a non-null marker, never dereferenced, so storing null would also be
  // noticed.
  MYSQL *handle = reinterpret_cast<MYSQL *>(&conn);
  EXPECT_EQ(conn.getConnectionHandle(&handle), 4);
  EXPECT_EQ(handle, reinterpret_cast<MYSQL *>(&conn)) << "nothing written";
  unsigned short version[20] = {0x41, 0};
  EXPECT_EQ(conn.getProductVersion(version, 20), 4);
  EXPECT_EQ(version[0], 0x41);
}

TEST_F(TraceTest, FreshConnectionDefaults) {
  EXPECT_EQ(conn.pConnection, nullptr);
  EXPECT_STREQ(conn.szServerPort, "3306");
  EXPECT_EQ(conn.ConnectionTimeout, 20u);
  EXPECT_EQ(conn.ulBlobSize, 0u) << "the driver sets 1024";
  EXPECT_EQ(conn.iRefCount, 0);
  EXPECT_EQ(conn.szQuoteChar, 0);
}

}  // namespace
