// Re-execution of commands with parameters: values read back from a procedure call sent again as
// they were read, and the parameters to set again after a Release that leaves the command alive.
#include <gtest/gtest.h>
#include <string.h>

#include "paramenv.h"

namespace partest {
namespace {

TEST(ParamReexec, ReadBackWideTextIsSentAgainUnchanged) {
  ASSERT_FALSE(OwnDatabase().empty());
  Connection conn;
  ASSERT_EQ(conn.Connect("", OwnDatabase()), 0);  // ANSI: the server answers in latin1
  Command(conn.p).Ok(
      "CREATE OR REPLACE PROCEDURE rex_append(INOUT c VARCHAR(20)) SET c = CONCAT(c, 'y')");
  Command cmd(conn.p);
  ASSERT_EQ(cmd.p->setOption(eCommStoredProc, 1), 0);
  ASSERT_EQ(cmd.Prepare("rex_append", 1), 0);
  Wide value("\xC3\xA9");  // e acute
  ASSERT_EQ(cmd.Set(1, ltWIDESTRING, value.W(), 4, paramINOUT), 0);

  const char *const expected[] = {"\xE9y", "\xE9yy", "\xE9yyy"};
  for (const char *text : expected) {
    SCOPED_TRACE(text);
    ASSERT_EQ(cmd.Execute(), 0) << cmd.Error();
    char out[32] = {};
    int32_t ind = 5;
    EXPECT_EQ(cmd.p->getParameter(1, 0, out, sizeof out, &ind), 0);
    EXPECT_EQ(ind, 0);
    EXPECT_STREQ(out, text);
  }
}

TEST(ParamReexec, ParametersSetAgainAfterAReleaseCount) {
  Connection conn;
  ASSERT_EQ(conn.Connect(""), 0);
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT ?, ?", 2), 0);
  ASSERT_EQ(cmd.SetInt(1, 1), 0);
  ASSERT_EQ(cmd.SetInt(2, 2), 0);
  cmd.p->AddRef();
  EXPECT_EQ(cmd.p->Release(), 1u);
  EXPECT_EQ(cmd.Execute(), 9) << "every parameter is to be set again";
  ASSERT_EQ(cmd.SetInt(1, 3), 0);
  EXPECT_EQ(cmd.Execute(), 9) << "one of two set";
  ASSERT_EQ(cmd.SetInt(2, 4), 0);
  Cursor cur;
  ASSERT_EQ(cmd.Execute(&cur), 0) << cmd.Error();
  ASSERT_NE(cur.p, nullptr);
  ASSERT_EQ(cur.p->next(), 0);
  EXPECT_EQ(Bytes(cur.p, 1) + Bytes(cur.p, 2), "34");
}

}  // namespace
}  // namespace partest
