// Handles closed out of order through the flat exports: closing a parent closes what it holds of
// its children, and every later call on a child answers ZEL_ERR_INVALIDHNDL with a message
// instead of reaching freed driver objects; closing the child then frees it. Stored and
// streamed results, parameter rows, the driver closed first.
#include <gtest/gtest.h>

#include <string>

#include "flatenv.h"

namespace flattest {
namespace {

enum class First { kDriver, kConnection, kCommand };

struct Case {
  const char *name;
  First first;         // what the host closes first
  const char *settings;
  bool reader;         // a reader is open when the parent closes
};

struct Opened {
  Handle driver, connection, command, reader, row;
};

void Open(Opened &o, const Case &c) {
  ASSERT_EQ(0, LoadDriver(o.driver));
  ASSERT_EQ(0, F().ZELDriver_CreateConnection(o.driver, o.connection.Out()));
  Props props;
  ConnectProps(props);
  if (*c.settings) props.Set("ConnectionString", c.settings);
  ASSERT_EQ(0, F().ZELConnection_Connect(o.connection, props.Count(), props.Names(),
                                         props.Values()));
  Wide type("Zel.SQL");
  ASSERT_EQ(0, F().ZELConnection_CreateCommand(o.connection, type.W(), o.command.Out()));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(o.command, o.row.Out()));
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow *>(o.row.h), 0,
                                                    nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
  if (!c.reader) return;
  Wide sql("SELECT seq FROM (SELECT 1 AS seq UNION ALL SELECT 2 UNION ALL SELECT 3) t");
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(o.command, sql.W(), o.reader.Out()));
  ASSERT_NE(nullptr, o.reader.h);
  ASSERT_EQ(0, F().ZELReader_Next(o.reader));
}

// A call on an orphaned handle: 4 and a message.
void ExpectInvalid(void *handle, ZELResult rc, const char *what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(ZEL_ERR_INVALIDHNDL, rc);
  if (rc != 0) {
    EXPECT_NE("", Message(handle, rc));
  }
}

TEST(CloseOrder, ClosingAParentOrphansItsChildrenSafely) {
  const Case cases[] = {
      {"connection before its reader", First::kConnection, "", true},
      {"connection before its streamed reader", First::kConnection, "ResultMode=Stream",
       true},
      {"connection before its command", First::kConnection, "", false},
      {"command before its reader", First::kCommand, "", true},
      {"command before its streamed reader", First::kCommand, "ResultMode=Stream", true},
      {"driver before everything", First::kDriver, "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o;
    Open(o, c);
    if (HasFatalFailure()) return;
    switch (c.first) {
      case First::kDriver:
        EXPECT_EQ(0, F().ZELBase_Close(o.driver.h));
        o.driver.h = nullptr;
        break;
      case First::kConnection:
        EXPECT_EQ(0, F().ZELBase_Close(o.connection.h));
        o.connection.h = nullptr;
        break;
      case First::kCommand:
        EXPECT_EQ(0, F().ZELBase_Close(o.command.h));
        o.command.h = nullptr;
        break;
    }
    if (c.reader) {
      if (c.first == First::kDriver) {
        // The driver's objects stay with the connection, which the host still holds.
        EXPECT_EQ(0, F().ZELReader_Next(o.reader));
      } else {
        ExpectInvalid(o.reader, F().ZELReader_Next(o.reader), "Next");
        int32_t value = 0;
        BOOL32 isNull = 0;
        ExpectInvalid(o.reader, F().ZELRow_GetInt32(o.reader, 0, &value, &isNull), "GetInt32");
        int32_t count = -1;
        // The description stays with the reader.
        EXPECT_EQ(0, F().ZELReader_GetColumnCount(o.reader, &count));
        EXPECT_EQ(1, count);
      }
      o.reader.Close();
    }
    if (o.command.h != nullptr) {
      if (c.first == First::kConnection) {
        Wide sql("SELECT 1");
        void *reader = nullptr;
        ExpectInvalid(o.command, F().ZELCommand_ExecuteImmediate(o.command, sql.W(), &reader),
                      "ExecuteImmediate");
        EXPECT_EQ(nullptr, reader);
        ExpectInvalid(o.command, F().ZELCommand_Prepare(o.command, sql.W(), 0), "Prepare");
      } else {
        Wide sql("SELECT 1");
        EXPECT_EQ(0, F().ZELCommand_Prepare(o.command, sql.W(), 0));
      }
      o.command.Close();
    }
    // A row keeps the empty message the flat interface always gave it.
    if (o.row.h != nullptr && c.first != First::kDriver) {
      EXPECT_EQ(ZEL_ERR_INVALIDHNDL, F().ZELWritableRow_SetInt32(o.row, 0, 1));
    }
    o.row.Close();
  }
}

}  // namespace
}  // namespace flattest
