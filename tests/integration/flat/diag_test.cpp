// The vendor properties "ErrorCode" and "SQLState" through the flat interface: the server's
// number and SQLSTATE of a connection's and a command's last failure (a duplicate key, a syntax
// error), the client library's for a lost connection, and the layer's own for a failure it
// found itself; on the text and on the binary path.
#include <gtest/gtest.h>

#include <unistd.h>

#include "flatenv.h"

namespace flattest {
namespace {

class FlatDiag : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Props loader;
    LoaderProps(loader);
    unsigned short message[256] = {0};
    ASSERT_EQ(0, F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                       session.driver.Out()));
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(session.driver, session.connection.Out()));
    Props props;
    ConnectProps(props);
    if (GetParam()) props.Set("prepare sql", "true");
    ASSERT_EQ(0, F().ZELConnection_Connect(session.connection, props.Count(), props.Names(),
                                         props.Values()));
    table = "flat_diag_" + std::to_string(getpid()) + (GetParam() ? "_b" : "_t");
    session.Run({"DROP TABLE IF EXISTS " + table,
                 "CREATE TABLE " + table + " (k INT PRIMARY KEY)",
                 "INSERT INTO " + table + " VALUES (1)"});
  }
  void TearDown() override {
    if (!lost) session.Run({"DROP TABLE IF EXISTS " + table});
  }

  // ErrorCode and SQLState of the command (or, with a null command, of the connection).
  std::string Codes(void* command) {
    std::string out;
    for (const char* name : {"ErrorCode", "SQLState"}) {
      Wide n(name);
      unsigned short value[32] = {'?'};
      ZELResult rc = command != nullptr
                         ? F().ZELCommand_GetVendorProperty(command, n.W(), value, 31)
                         : F().ZELConnection_GetVendorProperty(session.connection, n.W(), value, 31);
      EXPECT_EQ(0, rc) << name;
      out += (out.empty() ? "" : " ") + Narrow(value);
    }
    return out;
  }

  ZELResult Run(void* command, const std::string& sql) {
    Wide text(sql);
    Handle reader;
    return F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out());
  }

  Session session;
  std::string table;
  bool lost = false;
};

TEST_P(FlatDiag, TheServersNumberAndStateOfTheLastFailure) {
  Handle command, other;
  session.Command(command);
  session.Command(other);
  EXPECT_EQ("0 00000", Codes(command)) << "before any failure";
  EXPECT_EQ("0 00000", Codes(nullptr));
  struct Case {
    const char* name;
    std::string sql;
    std::string codes;
  };
  const Case cases[] = {
      {"duplicate key", "INSERT INTO " + table + " VALUES (1)", "1062 23000"},
      {"syntax error", "SELEC 1", "1064 42000"},
      {"no such table", "SELECT * FROM " + table + "_none", "1146 42S02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(0, Run(command, c.sql));
    EXPECT_EQ(c.codes, Codes(command));
    EXPECT_EQ(c.codes, Codes(nullptr)) << "the connection has its commands' last failure";
    EXPECT_EQ("0 00000", Codes(other)) << "another command has none";
    // The message is still the server's, and reading the codes did not consume it.
    EXPECT_NE("", Message(command, 1));
  }
  // A success leaves the last failure as it was; a failure of the other command is its own.
  EXPECT_EQ(0, Run(command, "SELECT 1"));
  EXPECT_EQ("1146 42S02", Codes(command));
  EXPECT_NE(0, Run(other, "INSERT INTO " + table + " VALUES (1)"));
  EXPECT_EQ("1062 23000", Codes(other));
  EXPECT_EQ("1146 42S02", Codes(command));
  EXPECT_EQ("1062 23000", Codes(nullptr));

  // A failure the layer finds itself: no server number, the general SQLSTATE.
  Handle fresh;
  session.Command(fresh);
  Handle reader;
  EXPECT_NE(0, F().ZELCommand_Execute(fresh, reader.Out())) << "nothing prepared";
  EXPECT_EQ("0 HY000", Codes(fresh));

  // Other names are refused as before; a value longer than the room is not written.
  Wide unknown("ErrorText");
  unsigned short value[8] = {'?', 0};
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELCommand_GetVendorProperty(command, unknown.W(), value, 7));
  Wide state("SQLState");
  EXPECT_EQ(0, F().ZELCommand_GetVendorProperty(command, state.W(), value, 4));
  EXPECT_EQ("", Narrow(value));
}

TEST_P(FlatDiag, ALostConnectionGivesTheClientLibrarysNumber) {
  Handle command;
  session.Command(command);
  Handle reader;
  Wide id("SELECT CONNECTION_ID()");
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, id.W(), reader.Out()));
  ASSERT_EQ(0, F().ZELReader_Next(reader));
  const std::string connectionId = ValueText(reader, 0);
  reader.Close();
  Session admin;
  ASSERT_EQ(0, admin.Open());
  admin.Run({"DROP TABLE IF EXISTS " + table, "KILL CONNECTION " + connectionId});
  lost = true;
  EXPECT_NE(0, Run(command, "SELECT 1"));
  const std::string codes = Codes(command);
  // 2013 (lost during the query) or 2006 (gone away), both the library's own, state HY000.
  EXPECT_TRUE(codes == "2013 HY000" || codes == "2006 HY000") << codes;
  EXPECT_EQ(codes, Codes(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Paths, FlatDiag, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Binary" : "Text";
                         });

}  // namespace
}  // namespace flattest
