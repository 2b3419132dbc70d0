// zelsql against the server's own client: a row of each type's extreme values, printed by
// `mariadb --batch` and by `zelsql --batch --raw` (both as subprocesses), must be the same bytes,
// on the text path, the binary path and streamed. Skipped where the client is not installed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "objenv.h"
#include "testenv.h"

namespace valtest {
namespace {

// Standard output of a shell command; the password goes through the environment only.
std::string Output(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(ClientCompare, ZelsqlPrintsTheExtremeValuesAsTheServersClientDoes) {
  if (access("/usr/bin/mariadb", X_OK) != 0) GTEST_SKIP() << "no mariadb client";
  const auto &s = zeltest::server();
  const std::string table = objenv::Unique("vx");
  setenv("MYSQL_PWD", s.password.c_str(), 1);
  setenv("ZELSQL_PASSWORD", s.password.c_str(), 1);
  const std::string client = "/usr/bin/mariadb --batch -h " + s.host + " -P " +
                             std::to_string(s.port) + " -u " + s.user + " " + s.database;
  const std::string setup =
      "CREATE OR REPLACE TABLE " + table +
      " (tu TINYINT UNSIGNED, su SMALLINT UNSIGNED, mu MEDIUMINT UNSIGNED, iu INT UNSIGNED, "
      "bu BIGINT UNSIGNED, bs BIGINT, y YEAR, dt6 DATETIME(6), dt3 DATETIME(3), "
      "ts TIMESTAMP(6) NULL, j JSON, tb TEXT COLLATE utf8mb4_bin, b5 BINARY(5), "
      "vb VARBINARY(16), tneg TIME, tpos TIME, t6 TIME(6)) CHARACTER SET utf8mb4; "
      "INSERT INTO " + table + " VALUES (255, 65535, 16777215, 4294967295, "
      "18446744073709551615, -9223372036854775808, 2155, '9999-12-31 23:59:59.999000', "
      "'2024-03-05 12:34:56.789', '2038-01-19 03:14:07.999000', '{\\\"a\\\": [1, 2], \\\"b\\\": "
      "null}', 'abc', 'abc', X'00FF7F80', '-838:59:59', '838:59:59', '-838:59:58.999999'), "
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL)";
  ASSERT_EQ("", Output(client + " -e \"" + setup + "\" 2>&1"));
  const std::string select = " -e 'SELECT * FROM " + table + "'";
  const std::string expected = Output(client + select);
  ASSERT_NE(std::string::npos, expected.find("18446744073709551615")) << expected;
  const std::string zelsql = std::string(ZELSQL_PROGRAM) + " -h " + s.host + " -P " +
                             std::to_string(s.port) + " -u " + s.user + " -D " + s.database +
                             " --batch --raw --driver-library " + zeltest::driverLibrary();
  for (const std::string &way : {std::string(""), std::string(" --prop 'prepare sql=true'"),
                                 std::string(" --prop ConnectionString=ResultMode=Stream")}) {
    SCOPED_TRACE(way);
    EXPECT_EQ(expected, Output(zelsql + way + select + " 2>&1"));
  }
  Output(client + " -e 'DROP TABLE " + table + "'");
}

}  // namespace
}  // namespace valtest
