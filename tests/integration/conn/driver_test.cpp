// The entry function and the driver object, with the real client library.
#include <gtest/gtest.h>

#include <string.h>

#include "connenv.h"

namespace conntest {
namespace {

TEST(Entry, RefusesMissingOutputAndUnloadableLibraries) {
  ASSERT_NE(Entry(), nullptr);
  std::string lib = zeltest::clientLibrary();
  // The library name is valid here, so the 4 comes from the missing output pointer alone.
  EXPECT_EQ(Entry()(&lib[0], nullptr, nullptr), 4);

  struct Case {
    const char *name;
    const char *library;
  } cases[] = {{"file that does not exist", "libzel-conn-no-such-client.so"},
               {"no file name", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null junk pointer goes in, so finding null afterwards proves that the failing call
    // clears the output itself.
    SQLDriver *drv = reinterpret_cast<SQLDriver *>(&lib);
    EXPECT_EQ(Entry()(const_cast<char *>(c.library), nullptr, &drv), 22);
    EXPECT_EQ(drv, nullptr);
  }
}

TEST(Entry, BindsTheRealClientLibraryWithOneReference) {
  std::string lib = zeltest::clientLibrary();
  SQLDriver *drv = nullptr;
  char resFile[] = "unused.res";
  ASSERT_EQ(Entry()(&lib[0], resFile, &drv), 0);
  ASSERT_NE(drv, nullptr);
  // QueryInterface answers 0 without taking a reference: the new driver stands at 1, and AddRef
  // would otherwise give 3 here, not 2.
  EXPECT_EQ(drv->QueryInterface(GUID{}, nullptr), 0);
  EXPECT_EQ(drv->AddRef(), 2u);
  EXPECT_EQ(drv->Release(), 1u);
  EXPECT_EQ(drv->Release(), 0u);
}

TEST(Driver, ReportsItsInterfaceVersionOnlyWhenItFits) {
  Driver drv;
  ASSERT_EQ(Entry()(const_cast<char *>(zeltest::clientLibrary().c_str()), nullptr, &drv.p), 0);
  // maxLen has to cover the text and its terminator. "3.0" needs 4, so 4 writes it and reports
  // length 3, while 3 leaves the buffer alone and reports 0. The call itself returns 0 either way,
  // so only the length tells a caller that nothing was written.
  struct Case {
    short maxLen;
    const char *written;
    short len;
  } cases[] = {{3, "xxxxx", 0}, {4, "3.0", 3}, {128, "3.0", 3}, {0, "xxxxx", 0}, {-1, "xxxxx", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maxLen);
    char buffer[128];
    memset(buffer, 0, sizeof buffer);
    memset(buffer, 'x', 5);
    // 99 is none of the expected lengths, so a call that leaves len unset is noticed.
    short len = 99;
    EXPECT_EQ(drv.p->getOption(eDrvVersion, reinterpret_cast<pLONGP>(buffer), c.maxLen, &len), 0);
    EXPECT_STREQ(buffer, c.written);
    EXPECT_EQ(len, c.len);
  }
}

TEST(Driver, HandsOutConnectionsOnlyAfterVersionThreeZero) {
  Driver drv;
  // Bound through Entry() directly, because MakeDriver already declares "3.0" and the refusal
  // before any declaration could not be seen.
  ASSERT_EQ(Entry()(const_cast<char *>(zeltest::clientLibrary().c_str()), nullptr, &drv.p), 0);
  SQLConnection *conn = nullptr;
  EXPECT_EQ(drv.p->getSQLConnection(&conn), 28);
  EXPECT_EQ(conn, nullptr);

  // The cases share one driver, and "3.0" comes last because the checks after the loop need a
  // driver that hands out connections.
  struct Case {
    const char *declared;
    SQLResult result;
  } cases[] = {{"3.00", 28}, {"3.0 and a long tail", 28}, {"", 28}, {"2.0", 28}, {"3.0", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.declared);
    std::string text = c.declared;
    // setOption takes any of these texts with 0; a wrong one shows only in the 28 from
    // getSQLConnection.
    EXPECT_EQ(drv.p->setOption(eDrvProductVersion, reinterpret_cast<LONGP>(&text[0])), 0);
    conn = nullptr;
    EXPECT_EQ(drv.p->getSQLConnection(&conn), c.result);
    if (c.result != 0) {
      EXPECT_EQ(conn, nullptr);
      continue;
    }
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->AddRef(), 2u) << "one reference for the receiver";
    EXPECT_EQ(conn->Release(), 1u);
    LONGP blobSize = 0;
    short len = 0;
    EXPECT_EQ(conn->getOption(eConnBlobSize, &blobSize, 8, &len), 0);
    EXPECT_EQ(blobSize, 1024);
    EXPECT_EQ(conn->Release(), 0u);
  }
  EXPECT_EQ(drv.p->getSQLConnection(nullptr), 2);
  // The driver may go before its connections.
  ASSERT_EQ(drv.p->getSQLConnection(&conn), 0);
  // Reaching 0 while conn is alive shows that a connection does not add to the driver's count. The
  // pointer is then cleared so that ~Driver does not release it a second time.
  EXPECT_EQ(drv.p->Release(), 0u);
  drv.p = nullptr;
  EXPECT_EQ(conn->Release(), 0u);
}

TEST(Driver, AnswersFiveForOptionsItDoesNotHandle) {
  Driver drv;
  ASSERT_EQ(Entry()(const_cast<char *>(zeltest::clientLibrary().c_str()), nullptr, &drv.p), 0);
  // eDrvReserved3 can be set but not read: the second loop expects 5 for it. The 7 put into value
  // there shows that a refused read leaves the output untouched.
  EXPECT_EQ(drv.p->setOption(eDrvReserved3, 1), 0);
  for (eSQLDriverOption option : {eDrvBlobSize, eDrvCallBack, eDrvCallBackInfo, eDrvVersion}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(drv.p->setOption(option, 1), 5);
  }
  for (eSQLDriverOption option :
       {eDrvBlobSize, eDrvCallBack, eDrvCallBackInfo, eDrvReserved3, eDrvProductVersion}) {
    SCOPED_TRACE(option);
    LONGP value = 7;
    short len = 7;
    EXPECT_EQ(drv.p->getOption(option, &value, 8, &len), 5);
    EXPECT_EQ(value, 7);
  }
  EXPECT_EQ(drv.p->setOption(eDrvProductVersion, 0), 9) << "no text";
}

}  // namespace
}  // namespace conntest
