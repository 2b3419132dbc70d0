// zelsql --load as a subprocess: a good CSV and TSV file (quotes, NULLs, empty texts, UTF-8),
// bad lines with and without --force, a file that does not exist and a table that does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "zelsql_run.h"

namespace zelsqltest {
namespace {

// Gives every test an empty table of its own. The process id in the table and file names keeps
// runs that share a server or a temporary directory apart.
class ZelsqlLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string id = std::to_string(getpid());
    table = "zl_load_" + id;
    dir = ::testing::TempDir();
    Result r = Zelsql({"-e", "DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                                 " (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(8,2))"});
    // A fatal failure in SetUp keeps the test body from running without its table.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override { Zelsql({"-e", "DROP TABLE IF EXISTS " + table}); }

  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name + "_" + std::to_string(getpid());
    // Binary mode keeps the \r\n and \n line ends as written. The unnamed stream is closed at the
    // end of this statement, so the file is complete before zelsql opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The table's rows in order, tab-separated.
  std::string Rows() {
    // IFNULL turns NULL into a visible mark, so it cannot be confused with an empty text.
    Result r = Zelsql({"-N", "-e", "SELECT id, IFNULL(name, '<null>'), IFNULL(price, '<null>') FROM " +
                                       table + " ORDER BY id"});
    // The ASSERT macros need a function returning void, so this helper records the failure and
    // still returns what it has.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  std::string table, dir;
};

TEST_F(ZelsqlLoad, LoadsCsvAndTsvFiles) {
  // Mixes both line ends. Doubled quotes inside a quoted field stand for one, and its comma is
  // data. An empty field without quotes loads as NULL (row 2's name), while "" loads as an empty
  // text (row 3's name).
  const std::string csv = File("good.csv",
                               "id,name,price\r\n"
                               "1,\"O'Brien, \"\"J\"\"\",1.50\r\n"
                               "2,,2\r\n"
                               "3,\"\",\n"
                               "4,caf\xc3\xa9,4.25\n");
  Result r = Zelsql({"--load", csv, "--into", table});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Timeless(r.out), "Loaded 4 rows into " + table + " (T sec)\n");
  EXPECT_EQ(Rows(),
            "1\tO'Brien, \"J\"\t1.50\n2\t<null>\t2.00\n3\t\t<null>\n4\tcaf\xc3\xa9\t4.25\n");

  // Tab-separated, columns named on the command line, no header, a small batch size.
  const std::string tsv = File("good.tsv", "a\\tb\t10\nNULL\t11\n\\N\t12\nx\\\\y\t13\n");
  // Four rows with a batch size of 3 leave a last batch of one. The fields go to name and id in
  // the order given, and price, not being listed, stays NULL. Both NULL and \N load as NULL.
  r = Zelsql({"--format", "tsv", "-N", "--columns", "name,id", "--batch-size", "3", "--load", tsv,
              "--into", table});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Timeless(r.out), "Loaded 4 rows into " + table + " (T sec)\n");
  const std::string rows = Rows();
  // The rows 1 to 4 from the CSV file are still in the table, so this looks for the new rows
  // within the output.
  EXPECT_NE(rows.find("10\ta\\tb\t<null>\n11\t<null>\t<null>\n12\t<null>\t<null>\n13\tx\\\\y"),
            std::string::npos)
      << rows;
}

TEST_F(ZelsqlLoad, BadLinesStopTheLoadUnlessForced) {
  const std::string path = File("bad.csv",
                                "id,name,price\n"
                                "5,a,1\n"
                                "6,b\n"
                                "7,c,3\n"
                                "8,\"d,4\n");
  Result r = Zelsql({"--load", path, "--into", table});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR at line 3 in file: '" + path + "': 2 fields where 3 are expected"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Timeless(r.out), "Loaded 1 row into " + table + " (T sec)\n");
  EXPECT_EQ(Rows(), "5\ta\t1.00\n");

  // Row 5 is left from the first load and would clash with the primary key when the same file is
  // loaded again.
  Zelsql({"-e", "DELETE FROM " + table});
  // With --force both bad lines are reported and counted, the good line between them is loaded,
  // and the status is 0.
  r = Zelsql({"--force", "--load", path, "--into", table});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("line 3 skipped: 2 fields where 3 are expected"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 5 skipped: a quoted field is not closed"), std::string::npos) << r.err;
  EXPECT_EQ(Timeless(r.out), "Loaded 2 rows into " + table + " (T sec), 2 bad lines skipped\n");
  EXPECT_EQ(Rows(), "5\ta\t1.00\n7\tc\t3.00\n");
}

TEST_F(ZelsqlLoad, AMissingFileOrTableIsReported) {
  // Status 2 marks a load that could not start, here for want of a file; errors met while loading
  // give 1.
  Result r = Zelsql({"--load", dir + "/no_such_file.csv", "--into", table});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read " + dir + "/no_such_file.csv: No such file or directory"),
            std::string::npos)
      << r.err;

  const std::string path = File("one.csv", "id,name,price\n1,a,1\n");
  r = Zelsql({"--load", path, "--into", table + "_none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("doesn't exist"), std::string::npos) << r.err;

  // A duplicate key names the file's line; what came before it stays.
  const std::string dup = File("dup.csv", "id,name,price\n1,a,1\n2,b,2\n1,c,3\n");
  r = Zelsql({"--load", dup, "--into", table});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("at line 4 in file: '" + dup + "'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Duplicate entry '1'"), std::string::npos) << r.err;
  EXPECT_EQ(Rows(), "1\ta\t1.00\n2\tb\t2.00\n");

  // The file itself is readable, so the missing --into alone causes this error.
  r = Zelsql({"--load", path});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--load FILE and --into TABLE go together"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zelsqltest
