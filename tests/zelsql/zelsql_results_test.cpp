// Every result set of a statement printed, as the server's own client prints them: a procedure
// with two SELECTs and an UPDATE between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "zelsql_run.h"

namespace zelsqltest {
namespace {

TEST(ZelsqlResults, EveryResultSetOfAStatementIsPrinted) {
  const std::string id = std::to_string(getpid());
  const std::string proc = "zr_two_" + id, table = "zr_t_" + id;
  const std::string setup = "DROP TABLE IF EXISTS " + table + ";\nCREATE TABLE " + table +
                            " (a INT);\nINSERT INTO " + table + " VALUES (1), (2);\nDROP PROCEDURE IF EXISTS " +
                            proc + ";\nDELIMITER //\nCREATE PROCEDURE " + proc +
                            "() BEGIN SELECT 1 AS a; UPDATE " + table + " SET a = a + 1; SELECT 2 AS b; END//\nDELIMITER ;\n";
  Result r = Zelsql({}, setup);
  ASSERT_EQ(r.status, 0) << r.err;

  r = Zelsql({"-e", "CALL " + proc + "()"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a\n1\nb\n2\n");

  r = Zelsql({"-t", "-e", "CALL " + proc + "()"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Timeless(r.out),
            "+---+\n| a |\n+---+\n| 1 |\n+---+\n1 row in set (T sec)\n\n"
            "+---+\n| b |\n+---+\n| 2 |\n+---+\n1 row in set (T sec)\n"
            "Query OK, 2 rows affected (T sec)\n");
  Zelsql({"-e", "DROP PROCEDURE " + proc + "; DROP TABLE " + table});
}

}  // namespace
}  // namespace zelsqltest
