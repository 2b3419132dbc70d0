/*
 * Makes drivers and connections with asserted success, turns the interface's 16-bit texts into
 * UTF-8, records trace messages and runs SQL past the driver. A test calls MakeDriver, then
 * MakeConnection, then Connect. The trace callback is a free function that finds its recorder
 * through the shared pointer g_log, so messages from all connections with a log installed go to
 * the TraceLog installed last. AdminExec opens a client connection of its own, so it works while
 * the tested one is being killed.
 */
#include "connenv.h"

#include <gtest/gtest.h>

namespace conntest {

std::string Narrow(const unsigned short *text) { return zeltest::utf8(text); }

void MakeDriver(Driver &drv, const std::string &clientLibrary) {
  ASSERT_EQ(objenv::NewDriver(clientLibrary, &drv.p), 0);
  ASSERT_NE(drv.p, nullptr);
}

void MakeConnection(Driver &drv, Connection &conn) {
  ASSERT_EQ(drv.p->getSQLConnection(&conn.p), 0);
  ASSERT_NE(conn.p, nullptr);
}

SQLResult Connection::Connect(const std::string &user, const std::string &password) {
  const auto &s = zeltest::server();
  return ConnectTo(s.host, s.port, user, password, s.database);
}

MYSQL *Connection::Handle() {
  LONGP value = 0;
  short len = 0;
  EXPECT_EQ(p->getOption(eConnNativeHandle, &value, 8, &len), 0);
  return reinterpret_cast<MYSQL *>(value);
}

std::string Connection::ErrorMessage() {
  unsigned short len = 0;
  EXPECT_EQ(p->getErrorMessageLen(&len), 0);
  // Filled with a non-zero pattern so that the check of text[len] proves the terminator was
  // written; a zeroed buffer would pass without it.
  std::vector<unsigned short> text(len + 1u, 0xAAAA);
  EXPECT_EQ(p->getErrorMessage(text.data()), 0);
  EXPECT_EQ(text[len], 0) << "terminator";
  return Narrow(text.data());
}

namespace {
TraceLog *g_log = nullptr;

CBRType Record(CBType type, void *info) {
  EXPECT_EQ(type, cbTRACE);
  const TRACEDesc *desc = static_cast<const TRACEDesc *>(info);
  if (g_log) {
    g_log->records.push_back(
        {Narrow(desc->szTrace), desc->eTraceCat, desc->iCBInfo, desc->uTotalMsgLen});
    return g_log->answer;
  }
  return cbrCONTINUE;
}
}  // namespace

TraceLog::~TraceLog() {
  // An older log must not silence the one installed after it, hence the comparison. Without the
  // reset, Record would write into a destroyed object.
  if (g_log == this) g_log = nullptr;
}

void TraceLog::Install(SQLConnection *conn, LONGP context) {
  g_log = this;
  ASSERT_EQ(conn->setOption(eConnCallBack, reinterpret_cast<LONGP>(&Record)), 0);
  ASSERT_EQ(conn->setOption(eConnCallBackInfo, context), 0);
}

std::vector<std::string> TraceLog::Texts() const {
  std::vector<std::string> texts;
  for (const auto &r : records) texts.push_back(r.text);
  return texts;
}

std::string AdminExec(const std::string &sql) {
  const Client &c = Client::Get();
  const auto &s = zeltest::server();
  MYSQL *m = c.init(nullptr);
  std::string result;
  if (!c.real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                      s.port, nullptr, 0))
    result = std::string("ERROR: ") + c.error(m);
  else
    result = QueryValue(m, sql);
  c.close(m);
  return result;
}

}  // namespace conntest
