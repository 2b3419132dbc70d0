// Batches through the exports: ZELCommand_AddBatch keeps the parameter row's values as a set,
// ZELCommand_ExecuteBatch runs the sets and reports the rows and the sets done, and
// ZELCommand_ClearBatch forgets them; on the text and on the binary path.
#include <gtest/gtest.h>

#include <unistd.h>

#include "flatenv.h"

namespace flattest {
namespace {

// The fixture runs its tests twice: with false for the text path and with true for the binary
// path, which SetUp chooses through "prepare sql" before it connects. SetUp leaves an open session
// and an empty table; a test then builds its command and row with Prepare and reads the stored
// rows back with One.
class FlatBatch : public ::testing::TestWithParam<bool> {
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
    props.Set("ServerCharSet", "utf8");
    if (GetParam()) props.Set("prepare sql", "true");
    ASSERT_EQ(0, F().ZELConnection_Connect(session.connection, props.Count(), props.Names(),
                                         props.Values()));
    // The process id and the path's suffix keep runs on one server apart: process 123 uses
    // flat_batch_123_t and flat_batch_123_b.
    table = "flat_batch_" + std::to_string(getpid()) + (GetParam() ? "_b" : "_t");
    // Dropping first keeps a table left under the same name from failing the CREATE. The primary
    // key lets a repeated k make a set fail.
    session.Run({"DROP TABLE IF EXISTS " + table,
                 "CREATE TABLE " + table + " (k INT PRIMARY KEY, t VARCHAR(20), n DOUBLE)"});
  }
  void TearDown() override { session.Run({"DROP TABLE IF EXISTS " + table}); }

  // The statement's first value as text.
  std::string One(const std::string& sql) {
    Handle command, reader;
    session.Command(command);
    Wide text(sql);
    // EXPECT, as a fatal assertion cannot be used in a function that returns a value; the check
    // below ends the work instead.
    EXPECT_EQ(0, F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out()));
    if (!reader.h || F().ZELReader_Next(reader) != 0) return "no row";
    return ValueText(reader, 0);
  }

  // A prepared INSERT with its row described.
  void Prepare(Handle& command, Handle& row) {
    session.Command(command);
    Wide sql("INSERT INTO " + table + " VALUES (?, ?, ?)");
    // The 3 is the number of question marks in the statement; the ordinals below count them from
    // 0.
    ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 3));
    ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
    auto* r = static_cast<ZELParameterRow*>(row.h);
    ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 0, nullptr, 0, paramIN, ltINT32, 0, 0, 0, 0));
    // The column holds 20 characters and a wide character takes two bytes, hence 40 and 20.
    ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 1, nullptr, 0, paramIN, ltWIDESTRING, 0, 40, 20, 0));
    ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(r, 2, nullptr, 0, paramIN, ltDOUBLE, 0, 0, 0, 0));
  }

  Session session;
  std::string table;
};

TEST_P(FlatBatch, SetsKeepWhatTheRowHeldWhenAdded) {
  Handle command, row;
  Prepare(command, row);
  // Quotes and a backslash have a meaning inside an SQL literal, so a value written into the
  // statement without escaping would fail or come back changed.
  Wide a("\xC3\xA9t\xC3\xA9 'a'"), b("b\\");
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 1));
  // The length is in bytes, two for each wide character: the two characters of b below give 4.
  ASSERT_EQ(0, F().ZELWritableRow_SetWideString(row, 1, a.W(), int64_t(a.s.size() * 2)));
  ASSERT_EQ(0, F().ZELWritableRow_SetDouble(row, 2, 0.5));
  ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  // Only the key changes: the other values carry over from the set before.
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 2));
  ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 3));
  ASSERT_EQ(0, F().ZELWritableRow_SetWideString(row, 1, b.W(), int64_t(b.s.size() * 2)));
  ASSERT_EQ(0, F().ZELWritableRow_SetNull(row, 2));
  ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  // Set but not added: not run.
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 4));
  // Starting at -1 tells a reported 0 from a count that was never written.
  int64_t rows = -1, done = -1;
  ZELResult rc = F().ZELCommand_ExecuteBatch(command, &rows, &done);
  ASSERT_EQ(0, rc) << Message(command, rc);
  EXPECT_EQ(3, rows);
  EXPECT_EQ(3, done);
  // IFNULL keeps the third row in the result, since GROUP_CONCAT leaves out a row whose joined
  // text is NULL. Key 4 must be missing here.
  EXPECT_EQ("1:\xC3\xA9t\xC3\xA9 'a':0.5,2:\xC3\xA9t\xC3\xA9 'a':0.5,3:b\\:NULL",
            One("SELECT CAST(GROUP_CONCAT(k, ':', t, ':', IFNULL(n, 'NULL') ORDER BY k) AS CHAR(200)) FROM " + table));
  // Nothing kept: nothing runs.
  ASSERT_EQ(0, F().ZELCommand_ExecuteBatch(command, &rows, &done));
  // The counts fall from 3 to 0, so the first run used up the sets it ran.
  EXPECT_EQ(0, rows);
  EXPECT_EQ(0, done);
  // After the batch the command executes singly again, the first set's values in the row.
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 5));
  Handle reader;
  rc = F().ZELCommand_Execute(command, reader.Out());
  ASSERT_EQ(0, rc) << Message(command, rc);
  // The text is that of set 1, although the last text the test put in the row was b.
  EXPECT_EQ("5:\xC3\xA9t\xC3\xA9 'a'", One("SELECT CONCAT(k, ':', t) FROM " + table + " WHERE k = 5"));
}

TEST_P(FlatBatch, AFailingSetIsCountedAndNamed) {
  // Key 3 is taken beforehand, so of the five sets below the third one collides.
  session.Run({"INSERT INTO " + table + " VALUES (3, 'there', 0)"});
  Handle command, row;
  Prepare(command, row);
  Wide t("x");
  ASSERT_EQ(0, F().ZELWritableRow_SetWideString(row, 1, t.W(), 2));
  ASSERT_EQ(0, F().ZELWritableRow_SetDouble(row, 2, 1));
  for (int32_t k = 1; k <= 5; ++k) {
    ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, k));
    ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  }
  int64_t rows = -1, done = -1;
  ZELResult rc = F().ZELCommand_ExecuteBatch(command, &rows, &done);
  ASSERT_EQ(1, rc);
  const std::string message = Message(command, rc);
  // Sets are numbered from 0: keys 1 and 2 are sets 0 and 1, so key 3 is set 2.
  EXPECT_NE(message.find("Parameter set 2"), std::string::npos) << message;
  EXPECT_NE(message.find("Duplicate entry '3'"), std::string::npos) << message;
  // Both counts cover the sets before the failing one, here keys 1 and 2.
  EXPECT_EQ(2, done);
  EXPECT_EQ(2, rows);
  // The sets done before the failure stay in the table, and keys 4 and 5 are missing because the
  // run stops at the failing set. The 3 is the row inserted at the start.
  EXPECT_EQ("1,2,3", One("SELECT CAST(GROUP_CONCAT(k ORDER BY k) AS CHAR(200)) FROM " + table));
}

TEST_P(FlatBatch, ClearBatchForgetsTheSets) {
  Handle command, row;
  Prepare(command, row);
  Wide t("x");
  ASSERT_EQ(0, F().ZELWritableRow_SetInt32(row, 0, 1));
  ASSERT_EQ(0, F().ZELWritableRow_SetWideString(row, 1, t.W(), 2));
  ASSERT_EQ(0, F().ZELWritableRow_SetDouble(row, 2, 1));
  ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  // Both sets have key 1, so if they were still kept the second would break the primary key and
  // ExecuteBatch would fail.
  ASSERT_EQ(0, F().ZELCommand_AddBatch(command));
  ASSERT_EQ(0, F().ZELCommand_ClearBatch(command));
  int64_t rows = -1, done = -1;
  ASSERT_EQ(0, F().ZELCommand_ExecuteBatch(command, &rows, &done));
  EXPECT_EQ(0, rows);
  EXPECT_EQ("0", One("SELECT COUNT(*) FROM " + table));
}

INSTANTIATE_TEST_SUITE_P(Paths, FlatBatch, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Binary" : "Text";
                         });

}  // namespace
}  // namespace flattest
