// The road of one query through the exported C functions alone, step by step, with the driver's
// trace as the witness of what each step did underneath.
#include <gtest/gtest.h>

#include <algorithm>

#include "flatenv.h"

namespace flattest {
namespace {

// The messages between two points of the road, in order, without the row-fetch chatter.
std::vector<std::string> Since(const TraceLog& log, size_t from) {
  std::vector<std::string> texts;
  for (size_t i = from; i < log.messages.size(); ++i) texts.push_back(log.messages[i].second);
  return texts;
}

TEST(FlatRoad, OneQueryFromLoaderToClose) {
  const Flat& f = F();

  // 1. The loader finds the entry function in the already loaded library and wraps its driver.
  Props loader;
  LoaderProps(loader);
  unsigned short loaderMessage[8] = {'?'};
  void* driver = nullptr;
  ASSERT_EQ(0, f.ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(),
                                     loaderMessage, &driver));
  ASSERT_NE(nullptr, driver);
  EXPECT_EQ('?', loaderMessage[0]) << "a success leaves the message buffer alone";
  unsigned short version[16] = {};
  EXPECT_EQ(0, f.ZELDriver_GetVersion(driver, version, 15));
  EXPECT_EQ("3.0", Narrow(version));

  // 2. A connection; connecting creates the client handle and connects it.
  void* connection = nullptr;
  ASSERT_EQ(0, f.ZELDriver_CreateConnection(driver, &connection));
  TraceLog log;
  ASSERT_EQ(0, f.ZELConnection_SetCallbackEvent(connection, &log, TraceLog::Callback));
  Props props;
  ConnectProps(props);
  ASSERT_EQ(0, f.ZELConnection_Connect(connection, props.Count(), props.Names(), props.Values()));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_init", "MySQL - mysql_real_connect"}),
            log.Texts());
  for (const auto& m : log.messages) EXPECT_EQ(16, m.first) /* traceCONNECT */ << m.second;

  // Data of this test's own, on this connection only.
  void* setup = nullptr;
  Wide sqlType("Zel.SQL");
  ASSERT_EQ(0, f.ZELConnection_CreateCommand(connection, sqlType.W(), &setup));
  for (const char* sql :
       {"CREATE TEMPORARY TABLE flat_road (id INT, name VARCHAR(20))",
        "INSERT INTO flat_road VALUES (7, 'seven'), (42, 'answer'), (43, 'other')"}) {
    Wide text(sql);
    void* none = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(0, f.ZELCommand_ExecuteImmediate(setup, text.W(), &none)) << Message(setup, 1);
    EXPECT_EQ(nullptr, none);
  }
  int64_t inserted = 0;
  EXPECT_EQ(0, f.ZELCommand_GetRowsAffected(setup, &inserted));
  EXPECT_EQ(3, inserted);
  ASSERT_EQ(0, f.ZELBase_Close(setup));

  // 3. A command keeps the text and the count; the value reaches the driver when it is set.
  void* command = nullptr;
  ASSERT_EQ(0, f.ZELConnection_CreateCommand(connection, sqlType.W(), &command));
  Wide select("SELECT id, name FROM flat_road WHERE id = ?");
  ASSERT_EQ(0, f.ZELCommand_Prepare(command, select.W(), 1));
  int32_t count = 0;
  EXPECT_EQ(0, f.ZELCommand_GetParameterCount(command, &count));
  EXPECT_EQ(1, count);
  void* row = nullptr;
  ASSERT_EQ(0, f.ZELCommand_CreateParameterRow(command, &row));
  ASSERT_EQ(0, f.ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row), 0, nullptr,
                                                  0, paramIN, ltINT32, 0, 0, 0, 0));
  ASSERT_EQ(0, f.ZELWritableRow_SetInt32(row, 0, 42));

  // 4. Execute: the literal replaces the marker, the result is stored and described.
  size_t mark = log.messages.size();
  void* reader = nullptr;
  ASSERT_EQ(0, f.ZELCommand_Execute(command, &reader)) << Message(command, 1);
  ASSERT_NE(nullptr, reader);
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_escape_string",
                                       "SELECT id, name FROM flat_road WHERE id = '42'",
                                       "MySQL - mysql_real_query", "MySQL - mysql_field_count",
                                       "MySQL - mysql_store_result", "MySQL - mysql_fetch_field"}),
            Since(log, mark));
  int32_t columns = 0;
  ASSERT_EQ(0, f.ZELReader_GetColumnCount(reader, &columns));
  ASSERT_EQ(2, columns);
  struct Want {
    const char* name;
    int32_t type;
  };
  const Want want[] = {{"id", ltINT32}, {"name", ltSTRING}};
  for (int32_t i = 0; i < columns; ++i) {
    unsigned short name[32];
    int32_t type, subType, length, precision, scale, flags;
    ASSERT_EQ(0, f.ZELReader_GetColumnMetadata(reader, i, name, &type, &subType, &length,
                                               &precision, &scale, &flags));
    EXPECT_EQ(want[i].name, Narrow(name));
    EXPECT_EQ(want[i].type, type);
  }

  // 5. Rows: the cursor fetches the stored row and converts its text values.
  mark = log.messages.size();
  ASSERT_EQ(0, f.ZELReader_Next(reader));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_fetch_row", "MySQL - mysql_fetch_lengths"}),
            Since(log, mark));
  int32_t id = 0;
  BOOL32 isNull = 1;
  ASSERT_EQ(0, f.ZELRow_GetInt32(reader, 0, &id, &isNull));
  EXPECT_EQ(42, id);
  EXPECT_EQ(0, isNull);
  char name[32] = {};
  ASSERT_EQ(0, f.ZELRow_GetString(reader, 1, name, &isNull));
  EXPECT_STREQ("answer", name);
  EXPECT_EQ(ZEL_ERR_EOF, f.ZELReader_Next(reader)) << "the end of the rows passes through";

  // 6. Close in order: reader (ends the result), command, connection (disconnects), driver.
  mark = log.messages.size();
  EXPECT_EQ(0, f.ZELBase_Close(reader));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_free_result"}), Since(log, mark));
  EXPECT_EQ(0, f.ZELBase_Close(command));
  EXPECT_EQ(0, f.ZELBase_Close(row)) << "a parameter row may outlive its command";
  mark = log.messages.size();
  EXPECT_EQ(0, f.ZELBase_Close(connection));
  EXPECT_EQ((std::vector<std::string>{"MySQL - mysql_close"}), Since(log, mark));
  EXPECT_EQ(0, f.ZELBase_Close(driver));
}

TEST(FlatRoad, TheSameCommandRunsAgainWithNewValues) {
  Session s;
  ASSERT_EQ(0, s.Open());
  s.Run({"CREATE TEMPORARY TABLE flat_again (id INT)", "INSERT INTO flat_again VALUES (1), (2), (3)"});
  Handle command, row, reader;
  s.Command(command);
  Wide sql("SELECT COUNT(*) FROM flat_again WHERE id <= ?");
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 1));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row.h), 0,
                                                    nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
  for (int32_t limit : {1, 3, 2}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, limit));
    ASSERT_EQ(0, F().ZELCommand_Execute(command, reader.Out())) << Message(command, 1);
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    int64_t n = 0;
    BOOL32 isNull = 1;
    ASSERT_EQ(0, F().ZELRow_GetInt64(reader, 0, &n, &isNull));
    EXPECT_EQ(limit, n);
    reader.Close();
  }
  // After the reader closed the result, every parameter must be set again.
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, F().ZELCommand_Execute(command, reader.Out()));
  EXPECT_EQ(nullptr, reader.h);
}

TEST(FlatRoad, CommandOptionsAndFurtherResultsPassThrough) {
  Session s;
  ASSERT_EQ(0, s.Open());
  Handle command, reader;
  s.Command(command);
  EXPECT_EQ(0, F().ZELCommand_SetMaxBlobSize(command, (int64_t{1} << 32) + 5));
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED, F().ZELCommand_SetRowSetSize(command, 100))
      << "the driver has no row-set size";
  Wide sql("SELECT 1");
  ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(command, sql.W(), reader.Out()));
  int64_t rows = 0;
  EXPECT_EQ(0, F().ZELCommand_GetRowsAffected(command, &rows));
  EXPECT_EQ(1, rows);
  // One statement, one result: past it none is left, and the count says so.
  void* next = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(0, F().ZELCommand_GetNextReader(command, &next));
  EXPECT_EQ(nullptr, next);
  EXPECT_EQ(0, F().ZELCommand_GetRowsAffected(command, &rows));
  EXPECT_EQ(-1, rows);
}

}  // namespace
}  // namespace flattest
