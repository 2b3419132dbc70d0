// Re-execution of commands with parameters: values read back from a procedure call are sent
// again as they were read.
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

}  // namespace
}  // namespace partest
