// Results at the edges of what the interface can number: more columns than 16 bits hold, and
// the widest result that still fits, on the text and on the binary path.
#include <gtest/gtest.h>

#include <string>

#include "cursorenv.h"

namespace curtest {
namespace {

// "SELECT first,1,1,...": columns values in all.
std::string SelectOnes(unsigned columns, const char *first = "1") {
  std::string sql = std::string("SELECT ") + first;
  sql.reserve(columns * 2 + 8);
  for (unsigned i = 1; i < columns; ++i) sql += ",1";
  return sql;
}

class ColumnLimits : public ::testing::TestWithParam<objenv::Path> {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Connect(false), 0);
    ASSERT_EQ(conn.UsePath(GetParam()), 0);
  }
  Connection conn;
};

// A result wider than 65 535 columns is refused with its own code and message, freed, and the
// connection answers the next statement (before, 65 536 read as no result and the next statement
// met "Commands out of sync"; 65 537 read as one column). On the binary path the prepare answer
// counts 65 536 columns as none, and the execution failed without a message, leaving the
// connection out of step.
TEST_P(ColumnLimits, ResultsTooWideAreRefusedAndTheConnectionGoesOn) {
  for (unsigned columns : {65536u, 65537u}) {
    SCOPED_TRACE(columns);
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(prepared ? "execute" : "executeImmediate");
      Command cmd(conn.p);
      Cursor cur;
      SQLResult rc = prepared ? cmd.Prepare(SelectOnes(columns), 0) : 0;
      ASSERT_EQ(rc, 0);
      rc = prepared ? cmd.Execute(&cur) : cmd.Run(SelectOnes(columns), &cur);
      EXPECT_EQ(rc, ZEL_ERR_NOTSUPPORTED) << cmd.Error();
      EXPECT_EQ(cur.p, nullptr);
      EXPECT_NE(cmd.Error().find("65535 columns"), std::string::npos) << cmd.Error();
      // Executed again, the same.
      if (prepared) {
        EXPECT_EQ(cmd.Execute(&cur), ZEL_ERR_NOTSUPPORTED) << cmd.Error();
      }
      // Without a cursor asked for, the same.
      EXPECT_EQ(cmd.Run(SelectOnes(columns)), ZEL_ERR_NOTSUPPORTED);
      ASSERT_EQ(cmd.Run("SELECT 42", &cur), 0) << cmd.Error();
      EXPECT_EQ(cur.p->next(), 0);
      int32_t v = 0;
      BOOL isNull = 1;
      EXPECT_EQ(cur.p->getLong(1, &v, &isNull), 0);
      EXPECT_EQ(v, 42);
      EXPECT_EQ(cmd.Error(), "") << "the next statement's message is the library's again";
    }
  }
}

TEST_P(ColumnLimits, TheWidestNumberableResultIsRead) {
  Command cmd(conn.p);
  Cursor cur;
  ASSERT_EQ(cmd.Run(SelectOnes(65535, "2"), &cur), 0) << cmd.Error();
  unsigned short count = 0;
  EXPECT_EQ(cur.p->getColumnCount(&count), 0);
  EXPECT_EQ(count, 65535);
  ASSERT_EQ(cur.p->next(), 0);
  int32_t v = 0;
  BOOL isNull = 1;
  EXPECT_EQ(cur.p->getLong(1, &v, &isNull), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(cur.p->getLong(65535, &v, &isNull), 0);
  EXPECT_EQ(v, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, ColumnLimits, ::testing::ValuesIn(objenv::kPaths),
                         [](const ::testing::TestParamInfo<objenv::Path> &info) {
                           return std::string(objenv::PathName(info.param));
                         });

}  // namespace
}  // namespace curtest
