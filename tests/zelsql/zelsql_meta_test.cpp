// zelsql's describe commands as a user runs them: \dt, \d and \df on a schema of the test's
// own, in the tab-separated form, through -e and through a script with use; and a table that
// is not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "zelsql_run.h"

namespace zelsqltest {
namespace {

TEST(ZelsqlMeta, DescribeTablesColumnsKeysAndRoutines) {
  // The plain and the valgrind run may share the server at the same moment.
  const std::string s = "zeltest_zsmeta" + std::to_string(getpid());
  Result setup = Zelsql(
      {}, "DROP DATABASE IF EXISTS " + s + ";\nCREATE DATABASE " + s + ";\n" +
              "CREATE TABLE " + s + ".items (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) "
              "NOT NULL DEFAULT 'x', price DECIMAL(10,2), UNIQUE KEY uq_name (name), "
              "KEY ix_price (price DESC, name));\n" +
              "CREATE VIEW " + s + ".v_items AS SELECT id FROM " + s + ".items;\n" +
              "CREATE PROCEDURE " + s + ".p_add(IN a INT, INOUT b INT) SET b = a + b;\n" +
              "CREATE FUNCTION " + s + ".f_twice(x INT) RETURNS BIGINT DETERMINISTIC RETURN 2 * x;\n");
  ASSERT_EQ(0, setup.status) << setup.err;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {"tables and views", {"--batch", "-e", "\\dt " + s + ".%"}, "",
       "Schema\tName\tType\n" + s + "\titems\ttable\n" + s + "\tv_items\tview\n"},
      {"a pattern in the current database", {"--batch"}, "use " + s + "\n\\dt v%\n",
       "Database changed\nSchema\tName\tType\n" + s + "\tv_items\tview\n"},
      {"columns, then keys", {"--batch", "-e", "\\d " + s + ".items"}, "",
       "Column\tType\tNull\tDefault\tExtra\n"
       "id\tint(11)\tNO\tNULL\tauto_increment\n"
       "name\tvarchar(20)\tNO\t'x'\t\n"
       "price\tdecimal(10,2)\tYES\tNULL\t\n"
       "Index\tKind\tColumns\n"
       "PRIMARY\tPRIMARY KEY\tid\n"
       "ix_price\tINDEX\tprice DESC, name\n"
       "uq_name\tUNIQUE\tname\n"},
      {"procedures and functions", {"--batch"}, "use " + s + "\n\\df\n",
       "Database changed\nSchema\tName\tType\tParameters\tReturns\n" + s +
           "\tf_twice\tfunction\tIN x int(11)\tbigint(20)\n" + s +
           "\tp_add\tprocedure\tIN a int(11), INOUT b int(11)\tNULL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql(c.args, c.input);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(c.out, run.out);
  }
  Result missing = Zelsql({"--batch", "-e", "\\d " + s + ".nosuch"});
  EXPECT_EQ(1, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("no table or view " + s + ".nosuch")) << missing.err;
  EXPECT_EQ(0, Zelsql({}, "DROP DATABASE " + s + ";\n").status);
}

}  // namespace
}  // namespace zelsqltest
