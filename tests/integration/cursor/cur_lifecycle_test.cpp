// The life cycle of cursors: two commands reading their stored results on one connection.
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

}  // namespace
}  // namespace curtest
