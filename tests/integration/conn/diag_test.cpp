// The vendor properties "ErrorCode" and "SQLState" on the object interface: the connection's
// getOption(eConnGetVendorProperty) and the command's getOption(eCommGetVendorProperty) give
// the server's number and SQLSTATE of the last failure, the client library's for a lost
// connection and a refused connect; on the text and on the binary path.
#include <gtest/gtest.h>

#include <string.h>

#include "connenv.h"

namespace conntest {
namespace {

// "<ErrorCode> <SQLState>" through the option of the connection or the command.
template <typename Object, typename Option>
std::string Codes(Object *object, Option option) {
  std::string out;
  for (const char *name : {"ErrorCode", "SQLState"}) {
    Wide w(name);
    std::vector<unsigned short> buffer(32, 0);
    memcpy(buffer.data(), w.W(), w.s.size() * 2);
    EXPECT_EQ(object->getOption(option, reinterpret_cast<pLONGP>(buffer.data()), 31, nullptr), 0)
        << name;
    out += (out.empty() ? "" : " ") + Narrow(buffer.data());
  }
  return out;
}

class DiagTest : public ::testing::TestWithParam<objenv::Path> {};

TEST_P(DiagTest, LastFailureOfTheCommandAndTheConnection) {
  Driver drv;
  MakeDriver(drv);
  Connection conn;
  MakeConnection(drv, conn);
  const auto &s = zeltest::server();
  ASSERT_EQ(conn.Connect(s.user, s.password), 0);
  ASSERT_EQ(conn.UsePath(GetParam()), 0);
  const std::string table = objenv::Unique("diag");
  objenv::Command setup(conn.p);
  ASSERT_EQ(setup.Run("CREATE TABLE " + table + " (k INT PRIMARY KEY)"), 0);
  ASSERT_EQ(setup.Run("INSERT INTO " + table + " VALUES (1)"), 0);

  objenv::Command cmd(conn.p);
  EXPECT_EQ(Codes(cmd.p, eCommGetVendorProperty), "0 00000");
  struct Case {
    const char *name;
    std::string sql;
    std::string codes;
  };
  const Case cases[] = {
      {"duplicate key", "INSERT INTO " + table + " VALUES (1)", "1062 23000"},
      {"syntax error", "SELEC 1", "1064 42000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(cmd.Run(c.sql), 0);
    EXPECT_EQ(Codes(cmd.p, eCommGetVendorProperty), c.codes);
    EXPECT_EQ(Codes(conn.p, eConnGetVendorProperty), c.codes);
  }
  // Prepared and executed: the failure of the execution.
  objenv::Command prepared(conn.p);
  ASSERT_EQ(prepared.Prepare("INSERT INTO " + table + " VALUES (1)", 0), 0);
  EXPECT_NE(prepared.Execute(), 0);
  EXPECT_EQ(Codes(prepared.p, eCommGetVendorProperty), "1062 23000");
  EXPECT_NE(prepared.Error(), "") << "the message is kept too";
  EXPECT_EQ(setup.Run("DROP TABLE " + table), 0);

  // The server drops the connection: the client library's number.
  unsigned long thread = Client::Get().thread_id(conn.Handle());
  ASSERT_EQ(AdminExec("KILL " + std::to_string(thread)), "");
  EXPECT_NE(cmd.Run("SELECT 1"), 0);
  const std::string lost = Codes(cmd.p, eCommGetVendorProperty);
  EXPECT_TRUE(lost == "2013 HY000" || lost == "2006 HY000") << lost;
  EXPECT_EQ(Codes(conn.p, eConnGetVendorProperty), lost);
}

TEST(DiagConnect, ARefusedLoginGivesTheServersNumber) {
  Driver drv;
  MakeDriver(drv);
  Connection conn;
  MakeConnection(drv, conn);
  EXPECT_NE(conn.Connect(zeltest::server().user, "not the password"), 0);
  EXPECT_EQ(Codes(conn.p, eConnGetVendorProperty), "1045 28000");
}

INSTANTIATE_TEST_SUITE_P(Paths, DiagTest, ::testing::ValuesIn(objenv::kPaths));

}  // namespace
}  // namespace conntest
