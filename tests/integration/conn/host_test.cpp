// A host that knows nothing but the driver object interface header and the library's file: it
// loads the library, binds the real client library, declares the interface version, connects
// and runs a transaction while watching the trace.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testenv.h"
#include "zel/sqldriver.h"

namespace {

// Filled by OnTrace in the order the driver reports events and compared as a whole at the end of
// the test. Nothing clears it, so a second traced test in this program would find these entries
// still there.
std::vector<std::string> g_messages;

// The driver calls this for each event it reports. info is read as a TRACEDesc only once type is
// cbTRACE, and the return value lets the driver go on whatever the event was.
CBRType OnTrace(CBType type, void *info) {
  if (type == cbTRACE) g_messages.push_back(zeltest::utf8(static_cast<TRACEDesc *>(info)->szTrace));
  return cbrCONTINUE;
}

TEST(Host, LoadsConnectsAndTracesATransaction) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not some later call. RTLD_LOCAL keeps its symbols out of the global scope, which is why the
  // entry point is fetched with dlsym.
  void *lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto entry = reinterpret_cast<TGetSQLDriver>(dlsym(lib, "getSQLDriverMYSQL"));
  ASSERT_NE(entry, nullptr);

  SQLDriver *drv = nullptr;
  char vendorLib[] = "libmariadb.so.3";
  ASSERT_EQ(entry(vendorLib, nullptr, &drv), 0);
  ASSERT_NE(drv, nullptr);

  char version[128] = {};
  short len = 0;
  // The version string the driver reports is handed back to it below as the version this host
  // speaks.
  ASSERT_EQ(drv->getOption(eDrvVersion, reinterpret_cast<pLONGP>(version), sizeof version, &len), 0);
  EXPECT_STREQ(version, "3.0");
  ASSERT_EQ(drv->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(version)), 0);

  SQLConnection *conn = nullptr;
  ASSERT_EQ(drv->getSQLConnection(&conn), 0);
  ASSERT_NE(conn, nullptr);

  const auto &s = zeltest::server();
  std::u16string host = zeltest::u16(s.host), port = zeltest::u16(std::to_string(s.port)),
                 db = zeltest::u16(s.database), user = zeltest::u16(s.user),
                 password = zeltest::u16(s.password);
  // The interface takes non-const 16-bit text. The strings are named locals so that their buffers
  // outlive the calls, and for an empty one &t[0] is its terminator.
  auto W = [](std::u16string &t) { return reinterpret_cast<unsigned short *>(&t[0]); };
  EXPECT_EQ(conn->setOption(eConnHostName, reinterpret_cast<LONGP>(W(host))), 0);
  EXPECT_EQ(conn->setOption(eConnServerPort, reinterpret_cast<LONGP>(W(port))), 0);
  EXPECT_EQ(conn->setOption(eConnCallBack, reinterpret_cast<LONGP>(&OnTrace)), 0);
  EXPECT_EQ(conn->setOption(eConnCallBackInfo, 42), 0);

  ASSERT_EQ(conn->connect(W(db), W(user), W(password)), 0);
  TransactionDesc tx = {1, 0, xilREADCOMMITTED, 0};
  ASSERT_EQ(conn->beginTransaction(reinterpret_cast<ULONGP>(&tx)), 0);
  ASSERT_EQ(conn->commit(reinterpret_cast<ULONGP>(&tx)), 0);
  EXPECT_EQ(conn->disconnect(), 0);

  // Each SQL text comes just before the library call that sends it. Autocommit goes off before
  // BEGIN WORK and comes back only after COMMIT, so a reordering inside the driver fails the
  // comparison.
  const std::vector<std::string> expected = {
      "MySQL - mysql_init",       "MySQL - mysql_real_connect",
      "SET AUTOCOMMIT=0",         "MySQL - mysql_real_query",
      "BEGIN WORK",               "MySQL - mysql_real_query",
      "COMMIT",                   "MySQL - mysql_real_query",
      "SET AUTOCOMMIT=1",         "MySQL - mysql_real_query",
      "MySQL - mysql_close"};
  EXPECT_EQ(g_messages, expected);

  EXPECT_EQ(conn->Release(), 0u);
  EXPECT_EQ(drv->Release(), 0u);
}

}  // namespace
