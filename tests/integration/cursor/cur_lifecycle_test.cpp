// The life cycle of a command's cursors: a command executed again while the cursor of its
// earlier result is still held, two commands reading on one connection, and cursors a host
// keeps after it released their command.
#include <gtest/gtest.h>

#include "cursorenv.h"

namespace curtest {
namespace {

// The values of column 1 of every remaining row, as 32-bit integers.
std::vector<int32_t> Column1(SQL5Cursor *cur) {
  std::vector<int32_t> out;
  while (cur->next() == 0) {
    int32_t v = 0;
    BOOL isNull = 0;
    EXPECT_EQ(cur->getLong(1, &v, &isNull), 0);
    out.push_back(v);
  }
  return out;
}

TEST(CurLifecycle, ReleasingAnEarlierCursorLeavesTheNewResult) {
  Connection conn;
  ASSERT_EQ(conn.Connect(false), 0);
  Command cmd(conn.p);
  Cursor first, second;
  ASSERT_EQ(cmd.Run("SELECT 1 UNION SELECT 2", &first), 0) << cmd.Error();
  ASSERT_NE(first.p, nullptr);
  ASSERT_EQ(cmd.Run("SELECT 7 UNION SELECT 8 UNION SELECT 9", &second), 0) << cmd.Error();
  ASSERT_NE(second.p, nullptr);
  first.Reset();
  EXPECT_EQ(Column1(second.p), (std::vector<int32_t>{7, 8, 9}));
}

// The earlier cursor's result is gone: it reads no rows of the new one, and its release
// leaves the parameters bound for the next execution.
TEST(CurLifecycle, AReplacedCursorReadsNothingOfTheNewResult) {
  Connection conn;
  ASSERT_EQ(conn.Connect(false), 0);
  Command cmd(conn.p);
  ASSERT_EQ(cmd.Prepare("SELECT a FROM (SELECT 1 a UNION SELECT 2 UNION SELECT 5 UNION SELECT 6"
                        " UNION SELECT 7 UNION SELECT 8) t WHERE a IN (?, ?) ORDER BY a",
                        2),
            0)
      << cmd.Error();
  auto bind = [&](int32_t a, int32_t b) {
    ASSERT_EQ(cmd.p->setParameter(1, 0, paramIN, ltINT32, 0, 0, 0, 4, &a, 0), 0);
    ASSERT_EQ(cmd.p->setParameter(2, 0, paramIN, ltINT32, 0, 0, 0, 4, &b, 0), 0);
  };
  bind(1, 2);
  Cursor first, second, third;
  ASSERT_EQ(cmd.Execute(&first), 0) << cmd.Error();
  ASSERT_EQ(first.p->next(), 0);
  bind(7, 8);
  ASSERT_EQ(cmd.Execute(&second), 0) << cmd.Error();
  ASSERT_EQ(second.p->next(), 0);

  int32_t v = 0;
  BOOL isNull = 0;
  EXPECT_NE(first.p->getLong(1, &v, &isNull), 0) << "read " << v;
  const SQLResult iNext = first.p->next();
  EXPECT_TRUE(iNext == ZEL_ERR_EOF || iNext == ZEL_ERR_INVALIDHNDL) << iNext;
  unsigned short uColumns = 9;
  EXPECT_EQ(first.p->getColumnCount(&uColumns), 0);
  EXPECT_EQ(uColumns, 0);
  EXPECT_EQ(Column1(second.p), (std::vector<int32_t>{8}));

  bind(5, 6);
  first.Reset();
  ASSERT_EQ(cmd.Execute(&third), 0) << cmd.Error();
  EXPECT_EQ(Column1(third.p), (std::vector<int32_t>{5, 6}));
  // The third execution replaced the second result in turn.
  EXPECT_EQ(Column1(second.p), (std::vector<int32_t>{}));
}

TEST(CurLifecycle, TwoCommandsReadOnOneConnection) {
  Connection conn;
  ASSERT_EQ(conn.Connect(false), 0);
  Command a(conn.p), b(conn.p);
  Cursor ca, cb;
  ASSERT_EQ(a.Run("SELECT 1 UNION SELECT 2", &ca), 0) << a.Error();
  ASSERT_EQ(b.Run("SELECT 3 UNION SELECT 4", &cb), 0) << b.Error();
  ASSERT_NE(ca.p, nullptr);
  ASSERT_NE(cb.p, nullptr);
  EXPECT_EQ(Column1(ca.p), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Column1(cb.p), (std::vector<int32_t>{3, 4}));
  cb.Reset();
  ca.Reset();
  Cursor again;
  ASSERT_EQ(a.Run("SELECT 5", &again), 0) << a.Error();
  EXPECT_EQ(Column1(again.p), (std::vector<int32_t>{5}));
}

// A host may release the command first: its cursors, the current one and one it replaced,
// read nothing more, answer for their messages and go when released, on every path.
class CursorsOutliveTheirCommand : public ::testing::TestWithParam<Profile> {};

TEST_P(CursorsOutliveTheirCommand, AndReadNothing) {
  Connection conn;
  ASSERT_EQ(conn.Connect(GetParam()), 0);
  for (const bool bClose : {false, true}) {
    SCOPED_TRACE(bClose ? "closed, then released" : "released without a close");
    Cursor replaced, current;
    {
      Command cmd(conn.p);
      ASSERT_EQ(cmd.Run("SELECT 1 UNION SELECT 2", &replaced), 0) << cmd.Error();
      ASSERT_EQ(cmd.Run("SELECT 3 UNION SELECT 4", &current), 0) << cmd.Error();
      ASSERT_EQ(current.p->next(), 0);
      if (!bClose) {
        cmd.p->Release();
        cmd.p = nullptr;
      }
    }
    for (SQL5Cursor *cur : {current.p, replaced.p}) {
      ASSERT_NE(cur, nullptr);
      EXPECT_NE(cur->next(), 0);
      int32_t v = 0;
      BOOL isNull = 0;
      EXPECT_NE(cur->getLong(1, &v, &isNull), 0);
      unsigned short uLen = 9;
      EXPECT_EQ(cur->getErrorMessageLen(&uLen), 0);
    }
    current.Reset();
    replaced.Reset();
    // The connection goes on.
    Command again(conn.p);
    Cursor rows;
    ASSERT_EQ(again.Run("SELECT 5", &rows), 0) << again.Error();
    EXPECT_EQ(Column1(rows.p), (std::vector<int32_t>{5}));
  }
}

INSTANTIATE_TEST_SUITE_P(Connections, CursorsOutliveTheirCommand, ::testing::ValuesIn(Profiles()),
                         [](const ::testing::TestParamInfo<Profile> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace curtest
