// GetNextReader through the flat interface: each result of several statements in one text, a
// failure in the middle reported where it is met with the server's message, a procedure call's
// result sets; on the text and binary paths, stored, streamed and with server-side cursors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flatenv.h"

namespace flattest {
namespace {

// Checks, under five connection settings, that a text of several statements gives up its results
// one at a time. The fixture opens a connection and a command for each setting, and Walk turns
// what one text produces into a list of short strings. The test body compares such lists, first
// for the statements that create its table and procedure, then for a table of cases, then for the
// drops. The cases share that table, so their order counts.
struct Form {
  const char* name;
  const char* prepareSql;
  const char* settings;
};
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

const Form kForms[] = {
    {"TextStored", "false", "MultiStatements=1"},
    {"TextStreamed", "false", "MultiStatements=1,ResultMode=Stream"},
    {"BinaryStored", "true", "MultiStatements=1"},
    {"BinaryStreamed", "true", "MultiStatements=1,ResultMode=Stream"},
    {"BinaryCursor", "true", "MultiStatements=1,ResultMode=Cursor,FetchSize=2"},
};

class NextReader : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoadDriver(driver));
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(driver, connection.Out()));
    Props props;
    ConnectProps(props);
    props.Set("PrepareSql", GetParam().prepareSql);
    props.Set("ConnectionString", GetParam().settings);
    ASSERT_EQ(0, F().ZELConnection_Connect(connection, props.Count(), props.Names(),
                                          props.Values()))
        << Message(connection, 12);
    Wide type("Zel.SQL");
    ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, type.W(), command.Out()));
  }

  // "rows a|b" for a reader, "count N" for a result without rows, "error <message>", "end".
  std::vector<std::string> Walk(const std::string& sql) {
    std::vector<std::string> steps;
    Wide text(sql);
    Handle reader;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command, text.W(), reader.Out());
    // The bound ends the walk even if the command keeps reporting results; the list then lacks its
    // closing "end" and the comparison fails.
    for (int i = 0; i < 20; ++i) {
      // A failure does not stop the walk: the next call on the same command must still succeed and
      // show what is left behind the failed statement.
      if (rc != 0) {
        steps.push_back("error " + Message(command, rc));
      } else if (reader.h) {
        std::string rows;
        for (int r = 0; r < 100 && F().ZELReader_Next(reader) == 0; ++r)
          rows += (r ? "|" : "") + ValueText(reader, 0);
        steps.push_back("rows " + rows);
      } else {
        // No statement here affects 7777 rows, so a count left unwritten would show. The end is a
        // null reader with a count of -1, while a statement such as CREATE gives a null reader
        // with 0.
        int64_t count = 7777;
        EXPECT_EQ(0, F().ZELCommand_GetRowsAffected(command, &count));
        if (count == -1) {
          steps.push_back("end");
          break;
        }
        steps.push_back("count " + std::to_string(count));
      }
      rc = F().ZELCommand_GetNextReader(command, reader.Out());
    }
    return steps;
  }

  Handle driver, connection, command;
};

TEST_P(NextReader, EveryResultAndTheFailureWhereItIsMet) {
  const std::string table = "mu_" + std::to_string(getpid()) + "_" + GetParam().name;
  const std::string proc = "mp_" + std::to_string(getpid()) + "_" + GetParam().name;
  // The semicolons between BEGIN and END belong to the procedure, so this text is three
  // statements: 0 for the table, 1 for the inserted row, 0 for the procedure.
  EXPECT_EQ(Walk("CREATE OR REPLACE TABLE " + table + " (id INT PRIMARY KEY); INSERT INTO " +
                 table + " VALUES (1); CREATE OR REPLACE PROCEDURE " + proc +
                 "() BEGIN SELECT 'p1'; SELECT 'p2'; END"),
            (std::vector<std::string>{"count 0", "count 1", "count 0", "end"}));
  struct Case {
    const char* name;
    std::string sql;
    std::vector<std::string> steps;
  } const cases[] = {
      {"rows, rows", "SELECT 'one'; SELECT 'two' UNION ALL SELECT 'three'",
       {"rows one", "rows two|three", "end"}},
      {"a duplicate key in the middle",
       "SELECT 'first'; INSERT INTO " + table + " VALUES (1); INSERT INTO " + table +
           " VALUES (2)",
       {"rows first", "error Duplicate entry '1' for key 'PRIMARY'", "end"}},
      {"the table untouched by what followed", "SELECT CAST(COUNT(*) AS CHAR) FROM " + table,
       {"rows 1", "end"}},
      {"procedure results", "CALL " + proc + "()", {"rows p1", "rows p2", "count 0", "end"}},
  };
  // The second case fails on the row 1 inserted above, so its insert of 2 must not run, and the
  // third case proves that by counting one row. The CALL adds a "count 0" of its own after its two
  // readers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.sql), c.steps);
  }
  EXPECT_EQ(Walk("DROP TABLE " + table), (std::vector<std::string>{"count 0", "end"}));
  EXPECT_EQ(Walk("DROP PROCEDURE " + proc), (std::vector<std::string>{"count 0", "end"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, NextReader, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace flattest
