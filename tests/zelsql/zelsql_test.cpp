// zelsql as a user runs it: every column type of the cursor tests in every output format,
// compared with expected/; scripts with DELIMITER, comments and quotes; parameters and a
// procedure call; and the exit status and message of each kind of bad input.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "testenv.h"
#include "zel/zel.h"
#include "zelsql_run.h"

namespace zelsqltest {
namespace {

// The cursor tests' column types, one row of values and one of NULLs.
const char* const kTypesScript =
    "CREATE OR REPLACE TABLE zs_types (id INT PRIMARY KEY, "
    "c_tinyint TINYINT, c_utinyint TINYINT UNSIGNED, c_smallint SMALLINT, "
    "c_usmallint SMALLINT UNSIGNED, c_mediumint MEDIUMINT, c_int INT, c_uint INT UNSIGNED, "
    "c_bigint BIGINT, c_ubigint BIGINT UNSIGNED, c_dec DECIMAL(10,2), c_dec65 DECIMAL(65,30), "
    "c_dec5 DECIMAL(5,0), c_float FLOAT, c_double DOUBLE, c_date DATE, c_time TIME, "
    "c_time3 TIME(3), c_datetime DATETIME, c_datetime6 DATETIME(6), c_timestamp TIMESTAMP NULL, "
    "c_year YEAR, c_char CHAR(10), c_varchar VARCHAR(40), c_tinytext TINYTEXT, c_text TEXT, "
    "c_mediumtext MEDIUMTEXT, c_tinyblob TINYBLOB, c_blob BLOB, c_longblob LONGBLOB, "
    "c_binary BINARY(4), c_varbinary VARBINARY(10), c_bit10 BIT(10), c_bit64 BIT(64), "
    "c_enum ENUM('a','b','\xC3\xBC'), c_set SET('x','y','z'));\n"
    "INSERT INTO zs_types VALUES (1, -128, 255, -32768, 65535, -8388608, -2147483648, 4294967295, "
    "-9223372036854775808, 18446744073709551615, -12345678.90, "
    "1234567890123456789012345678901234.123456789012345678901234567890, -99999, 3.14159, "
    "2.718281828459045, '2024-03-05', '10:20:30', '00:00:00.250', '2024-03-05 10:20:30', "
    "'2024-03-05 10:20:30.123456', '2000-02-29 23:59:59', 2024, 'abcdefghij', "
    "'Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80', 'tiny \xC3\xA9', "
    "'line1\\nline2, \"quoted\"\\ttab', '\xD0\x9C\xD0\xB8\xD1\x80', X'0102', X'FF00807F', 'abc', "
    "'ab', 'bin', b'1010101010', X'FFFFFFFFFFFFFFFF', '\xC3\xBC', 'x,z');\n"
    "INSERT INTO zs_types (id) VALUES (2);\n";

// An ERROR line with the server's error number and SQLSTATE: "ERROR 1054 (42S22) at line 3: ..."
// (rest starts with "at line" or ":").
void ExpectError(const std::string& err, const std::string& code, const std::string& rest) {
  EXPECT_EQ("ERROR " + code + (rest[0] == ':' ? rest : " " + rest), err);
}

// expected is the name of a file under expected/, not the output itself; flags are the only thing
// that differs between the runs.
struct FormatCase {
  const char* name;
  std::vector<std::string> flags;
  const char* expected;
};

// The table is made once and then only read, so the formats all show the same two rows and a
// difference between them comes from the flags alone.
TEST(Zelsql, EveryColumnTypeInEveryFormat) {
  Result setup = Zelsql({}, kTypesScript);
  // Stops the test here, since without the table the cases below would all fail for the same
  // reason.
  ASSERT_EQ(0, setup.status) << setup.err;
  const FormatCase cases[] = {
      {"table", {"-t"}, "types.table"},
      {"tsv", {"--batch"}, "types.tsv"},
      {"tsv without header", {"--format", "tsv", "-N"}, "types.tsv-noheader"},
      {"csv", {"--format", "csv"}, "types.csv"},
      {"json", {"--format", "json"}, "types.json"},
      {"vertical", {"--format", "vertical"}, "types.vertical"},
      {"raw bytes", {"--batch", "--raw"}, "types.tsv-raw"},
      {"ANSI connection", {"--batch", "--charset", "latin1"}, "types.tsv-latin1"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.flags;
    // ORDER BY fixes the row order the expected files rely on: the row of values first, then the
    // row of NULLs.
    args.insert(args.end(), {"-e", "SELECT * FROM zs_types ORDER BY id"});
    Result run = Zelsql(args);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    // Timeless matters only for formats that print a footer with the elapsed time; other output
    // passes through unchanged.
    EXPECT_EQ(Expected(c.expected), Timeless(run.out));
  }
}

TEST(Zelsql, ScriptsSplitAtTheDelimiterOutsideQuotesAndComments) {
  const char* script =
      "-- a comment; not a statement end\n"
      "CREATE OR REPLACE TABLE zs_script (id INT, note VARCHAR(40));\n"
      "INSERT INTO zs_script VALUES (1, 'semi;colon'), (2, \"double \\\" ; quote\"), "
      "(3, 'it''s');  # trailing; comment\n"
      "/* block; comment */ INSERT INTO zs_script VALUES (4, `x`) ;\n"
      "DELIMITER //\n"
      "CREATE OR REPLACE PROCEDURE zs_double(IN a INT, OUT b INT)\n"
      "BEGIN\n  SET b = a * 2; -- inside the body\nEND //\n"
      "DELIMITER ;\n"
      "SELECT id, note FROM zs_script ORDER BY id;\n"
      "SELECT 'no delimiter at the end'";
  // --force lets the script go on past the INSERT that names `x`, so the procedure, the SELECT of
  // the first three rows and the last statement, which has no delimiter, still run. The failure
  // shows in the exit status all the same.
  Result run = Zelsql({"--force", "-t"}, script);
  EXPECT_EQ(1, run.status) << "statement 3 names an unknown column";
  EXPECT_EQ(Expected("script.out"), Timeless(run.out));
  ExpectError(run.err, "1054 (42S22)", "at line 3: Unknown column 'x' in 'VALUES'\n");
}

// The same script runs twice. --force changes only whether the third SELECT is reached: the first
// result is printed, the error is reported and the exit status is 1 in both runs.
TEST(Zelsql, AFailingStatementStopsTheScriptUnlessForced) {
  const char* script = "SELECT 1 AS a;\nSELECT nosuch;\nSELECT 3 AS c;\n";
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    const char* out;
  };
  const Case cases[] = {{"stops", {"--batch"}, "a\n1\n"},
                        {"goes on with --force", {"--batch", "--force"}, "a\n1\nc\n3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql(c.flags, script);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(c.out, run.out);
    ExpectError(run.err, "1054 (42S22)", "at line 2: Unknown column 'nosuch' in 'SELECT'\n");
  }
}

// Values after --call fill the IN and INOUT parameters in order and skip the OUT ones. For
// zs_proc, "21" and "hi" go to a and note, and the OUT and INOUT parameters come back as one row:
// doubled 42, note "hi!".
TEST(Zelsql, ParametersAndProcedureCalls) {
  Result setup = Zelsql({},
                     "DELIMITER $$\n"
                     "CREATE OR REPLACE PROCEDURE zs_proc(IN a INT, OUT doubled INT, "
                     "INOUT note VARCHAR(20)) BEGIN SET doubled = a * 2; "
                     "SET note = CONCAT(note, '!'); END$$\nDELIMITER ;\n"
                     "CREATE OR REPLACE PROCEDURE zs_rows(IN n INT) SELECT n AS n, n + 1 AS m;\n");
  ASSERT_EQ(0, setup.status) << setup.err;
  // A null err stands for the server's own error about an unknown procedure, which the loop checks
  // with ExpectError; any other err is the complete text of standard error.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  };
  // In the first case the third parameter is an empty string, which is not NULL, so c is 0. The
  // quote in O'Brien comes back unharmed because the values are bound to markers and are not
  // pasted into the SQL.
  const Case cases[] = {
      {"parameters as text",
       {"--batch", "-e", "SELECT ? AS a, CONCAT(?, '!') AS b, ? IS NULL AS c", "--param", "O'Brien",
        "--param", "Gr\xC3\xBC\xC3\x9F" "e", "--param", ""},
       0, "a\tb\tc\nO'Brien\tGr\xC3\xBC\xC3\x9F" "e!\t0\n", ""},
      {"output parameters by name", {"-t", "--call", "zs_proc", "21", "hi"}, 0,
       "+---------+------+\n| doubled | note |\n+---------+------+\n| 42      | hi!  |\n"
       "+---------+------+\n1 row in set (T sec)\n",
       ""},
      {"output parameters as JSON", {"--format", "json", "--call", "zs_proc", "-3", "x"}, 0,
       "{\"doubled\":\"-6\",\"note\":\"x!\"}\n", ""},
      {"a procedure's rows", {"--batch", "--call", "zs_rows", "4"}, 0, "n\tm\n4\t5\n", ""},
      {"too few values", {"--call", "zs_proc", "1"}, 1, "",
       "zelsql: zs_proc takes 2 input values, not 1\n"},
      {"no such procedure", {"--call", "zs_nosuch"}, 1, "", nullptr},
      {"no such procedure, with values", {"--call", "zs_nosuch", "1", "2"}, 1, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.out, Timeless(run.out));
    if (c.err != nullptr) {
      EXPECT_EQ(c.err, run.err);
    } else {
      // Both unknown-procedure cases must end in this one error, so giving values does not turn it
      // into a complaint about their number. The name reads zs_nosuch because Zelsql has put the
      // short prefix back.
      ExpectError(run.err, "1305 (42000)", ": PROCEDURE zeltest.zs_nosuch does not exist\n");
    }
  }
}

// A port on loopback that refuses: bound, never listened on.
int RefusingPort(int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves sin_port at 0, which asks the system for a free port; getsockname
  // then reads back the one it chose.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // On failure the result is 0 and *fd still belongs to the caller, as it does on success. The
  // caller must keep it open for as long as the port has to stay taken.
  if (bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

TEST(Zelsql, BadInputGetsAMessageAndItsExitStatus) {
  int fd = -1;
  // The descriptor stays open until after the loop, so no other process can bind this port and
  // start to answer on it while the refused connection is tried.
  const std::string refused = std::to_string(RefusingPort(&fd));
  const auto& s = zeltest::server();
  // A bare case gets no server flags, so it must fail before a connection is needed or bring its
  // own host and port. Status 2 marks bad usage, files, libraries or connections, 1 a statement
  // the server rejected, and 0 a run that only warns.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool bare;
    int status;
    const char* err;  // the start of standard error
  };
  const Case cases[] = {
      {"unknown flag", {"--frobnicate"}, {}, true, 2, "zelsql: unknown option '--frobnicate' (see --help)\n"},
      {"missing value", {"-e"}, {}, true, 2, "zelsql: option -e needs a value (SQL)\n"},
      {"bad format", {"--format", "xml"}, {}, true, 2,
       "zelsql: unknown format 'xml' (table, tsv, csv, json or vertical)\n"},
      {"bad port", {"-P", "12ab"}, {}, true, 2, "zelsql: --port must be a number, not '12ab'\n"},
      {"unreadable script", {"/nonexistent/zs.sql"}, {}, true, 2,
       "zelsql: cannot read the script /nonexistent/zs.sql: No such file or directory\n"},
      {"refused connection", {"-h", "127.0.0.1", "-P", refused, "-u", s.user, "-e", "SELECT 1"}, {},
       true, 2, "zelsql: cannot connect to 127.0.0.1 (error "},
      {"wrong password", {"-e", "SELECT 1"}, {{"ZELSQL_PASSWORD", "wrong"}}, false, 2,
       "zelsql: cannot connect to 127.0.0.1 (error "},
      {"no driver library", {"--driver-library", "libzelnosuch.so.1", "-e", "SELECT 1"}, {}, true,
       2, "zelsql: cannot load the driver library libzelnosuch.so.1: "},
      {"no client library", {"--client-library", "libzelnosuch.so.9", "-e", "SELECT 1"}, {}, true,
       2, "zelsql: the driver did not load (error 22): is the client library libzelnosuch.so.9 installed?\n"},
      {"a failing statement", {"-e", "SELECT nosuch"}, {}, false, 1,
       "ERROR 1054 (42S22) at line 1: Unknown column 'nosuch'"},
      {"-p on the command line", {"-p" + s.password, "-N", "--batch", "-e", "SELECT 1"}, {{"ZELSQL_PASSWORD", ""}},
       false, 0, "zelsql: warning: a password on the command line shows in the process list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql(c.args, "", c.env, c.bare);
    EXPECT_EQ(c.status, run.status);
    // Only as many characters as the expectation holds are compared. That leaves open what follows
    // "(error ", such as the driver's number and the text of the system or the server.
    EXPECT_EQ(c.err, run.err.substr(0, std::string(c.err).size())) << run.err;
  }
  close(fd);
  // --help runs bare and must succeed without any connection flags. The loop looks only for the
  // names of the flags, so the wording and layout of the help text may change freely.
  Result help = Zelsql({"--help"}, "", {}, true);
  EXPECT_EQ(0, help.status);
  for (const char* flag : {"--host", "--port", "--user", "--database", "--charset", "--encrypted",
                           "--compressed", "--connect-timeout", "--prop", "--client-library",
                           "--execute", "--param", "--call", "--force", "--no-history",
                           "--format", "--batch", "--skip-column-names", "--raw", "--trace"}) {
    EXPECT_NE(std::string::npos, help.out.find(flag)) << flag;
  }
}

// The trace goes to standard error, which is why standard output can still be compared exactly:
// "7" and a line end, with -N leaving out the header.
TEST(Zelsql, TraceAndPropertiesReachTheDriver) {
  Result run = Zelsql({"--trace", "--prop", "ClientAppName=zs", "-N", "--batch", "-e", "SELECT 7"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("7\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("zelsql trace ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("SELECT 7")) << run.err;
  Result version = Zelsql({"--version"}, "", {}, true);
  EXPECT_EQ(0, version.status);
  // Built from the macros in zel.h and expected twice below, once for the program and once for the
  // driver library it loads. A library of another version than the header this test was compiled
  // with therefore fails here.
  const std::string v = std::to_string(ZEL_VERSION_MAJOR) + "." +
                        std::to_string(ZEL_VERSION_MINOR) + "." + std::to_string(ZEL_VERSION_PATCH);
  EXPECT_EQ("zelsql " + v + ", driver library " + v + " (interface 3.0)\n", version.out);
}

}  // namespace
}  // namespace zelsqltest

namespace zelsqltest {
namespace {

// A folder of the test's own, removed with what is in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal. If no folder can be made, files go straight into /tmp.
    char name[] = "/tmp/zelsqltest.XXXXXX";
    path_ = mkdtemp(name) != nullptr ? name : "/tmp";
  }
  ~TempDir() {
    // The files go first because rmdir removes only an empty folder. Only files made through write
    // are listed, so anything else put in the folder would keep it in place.
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string file = path_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a child process.
    std::ofstream(file, std::ios::binary) << text;
    files_.push_back(file);
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Where two sources compete, the one that should win holds the right password and the other a
// wrong one. A login that succeeds therefore proves which source was used.
TEST(Zelsql, PasswordForms) {
  const auto& s = zeltest::server();
  const std::string wrong = "zs-wrong";
  // An empty value in env removes the variable, and one that is not mentioned keeps the default
  // from PrepareChildEnvironment. That is why the case where ZELSQL_PASSWORD wins over MYSQL_PWD
  // sets only the latter.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
  };
  // ZELSQL_PASSWORD is the test's default; each case sets the source it is about.
  const Case cases[] = {
      {"attached to -p", {"-p" + s.password}, {{"ZELSQL_PASSWORD", ""}}, 0},
      {"attached to --password", {"--password=" + s.password}, {{"ZELSQL_PASSWORD", ""}}, 0},
      {"-p wins over the environment", {"-p" + s.password}, {{"ZELSQL_PASSWORD", wrong}}, 0},
      {"MYSQL_PWD", {}, {{"ZELSQL_PASSWORD", ""}, {"MYSQL_PWD", s.password}}, 0},
      {"ZELSQL_PASSWORD wins over MYSQL_PWD", {}, {{"MYSQL_PWD", wrong}}, 0},
      {"a wrong one", {}, {{"ZELSQL_PASSWORD", wrong}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // --no-defaults keeps an option file in the home folder of whoever runs the tests from
    // supplying a password of its own.
    args.insert(args.end(), {"--no-defaults", "-N", "-e", "SELECT 'in'"});
    Result run = Zelsql(args, "", c.env);
    EXPECT_EQ(c.status, run.status) << run.err;
    // A refused login is judged by its status alone; its message is not compared here.
    if (c.status == 0) {
      EXPECT_EQ("in\n", run.out);
    }
  }
  // "-p SECRET" is a lone -p (asked for; no terminal here, so empty) and the database SECRET.
  Result lone = Zelsql({"-h", s.host, "-P", std::to_string(s.port), "-u", s.user, "--no-defaults",
                        "-p", "zs_nosuchdb", "-e", "SELECT 1"},
                       "", {{"ZELSQL_PASSWORD", ""}}, true);
  // Status 2 together with the server's refusal shows that the run got as far as a login attempt
  // and did not stop at the form of the arguments.
  EXPECT_EQ(2, lone.status);
  EXPECT_NE(std::string::npos, lone.err.find("Access denied")) << lone.err;
}

TEST(Zelsql, OptionFileGroups) {
  const auto& s = zeltest::server();
  // Stands in for the home folder through HOME, so the default option file is the one written
  // here. It must outlive the runs below, since its destructor deletes the files they read.
  TempDir home;
  // [client] names the user, [zelsql] the database; flags give host and port, and win.
  home.write(".my.cnf", "[client]\nuser=" + s.user + "\n[zelsql]\ndatabase=information_schema\n");
  // Same user as in .my.cnf but a different database, so the DATABASE() column tells which of the
  // two files was read.
  const std::string other = home.write("other.cnf", "[client]\nuser=" + s.user +
                                                        "\n[zelsql]\ndatabase=" + s.database + "\n");
  // Neither -u nor -D is given: the user and the database have to come from an option file or from
  // the flags of a case.
  const std::vector<std::string> where = {"-h", s.host, "-P", std::to_string(s.port), "-N"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
  };
  // The cases keep pointers into own and file, so both strings must be named variables that live
  // until the loop ends; c_str() on a temporary would dangle.
  const std::string own = s.user + "\tinformation_schema\n";
  const std::string file = s.user + "\t" + s.database + "\n";
  const Case cases[] = {
      {"~/.my.cnf by default", {}, 0, own.c_str()},
      {"--defaults-file", {"--defaults-file=" + other}, 0, file.c_str()},
      {"a flag wins over the file", {"-D", s.database}, 0, file.c_str()},
      {"--no-defaults reads none", {"--no-defaults"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = where;
    // The flags of the case follow the connection flags, so --defaults-file has to work when it is
    // not the first argument.
    args.insert(args.end(), c.args.begin(), c.args.end());
    // USER() returns name@host, and the host part depends on how the server sees the client, so
    // only the text before the @ is compared.
    args.insert(args.end(), {"-e", "SELECT SUBSTRING_INDEX(USER(), '@', 1), DATABASE()"});
    Result run = Zelsql(args, "", {{"HOME", home.path()}}, true);
    EXPECT_EQ(c.status, run.status) << run.err;
    EXPECT_EQ(c.out, run.out);
  }
  // Everything from the file: host, port, user, password and database (no flag, no variable).
  const std::string whole = home.write(
      "whole.cnf", "[client]\nhost=" + s.host + "\nport=" + std::to_string(s.port) +
                       "\nuser=" + s.user + "\npassword=" + s.password + "\n[zelsql]\ndatabase=" +
                       s.database + "\n");
  // Removing ZELSQL_PASSWORD leaves the password line in the file to do the work; with the default
  // still set, the login would succeed without it.
  Result all = Zelsql({"--defaults-file=" + whole, "-N", "-e",
                       "SELECT SUBSTRING_INDEX(USER(), '@', 1), DATABASE(), @@port"},
                      "", {{"ZELSQL_PASSWORD", ""}}, true);
  EXPECT_EQ(0, all.status) << all.err;
  // Drops the line end of file so that the port can follow as a third column: "u\td\n" becomes
  // "u\td\t3306\n" for user u, database d and port 3306.
  EXPECT_EQ(file.substr(0, file.size() - 1) + "\t" + std::to_string(s.port) + "\n", all.out);
  // A file named outright must exist. Its absence is reported with status 2, and the run does not
  // carry on without it.
  Result missing = Zelsql({"--defaults-file=/nonexistent/zs.cnf", "-e", "SELECT 1"}, "", {}, true);
  EXPECT_EQ(2, missing.status);
  EXPECT_EQ("zelsql: cannot read the option file /nonexistent/zs.cnf\n", missing.err);
}

TEST(Zelsql, SocketAndTlsFlagsReachTheDriver) {
  const auto& s = zeltest::server();
  // -S alone: the host is localhost, through that socket.
  Result socket = Zelsql({"--no-defaults", "-S", s.socket, "-u", s.user, "-N", "-e",
                          "SELECT @@socket = '" + s.socket + "'"},
                         "", {}, true);
  EXPECT_EQ(0, socket.status) << socket.err;
  // The server compares its own socket path with the one passed to -S, so 1 means that the
  // connection reached the server that listens there.
  EXPECT_EQ("1\n", socket.out);
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    const char* setting;
  };
  // The values are bad on purpose: the connection has to fail, and the message has to contain the
  // driver's name for the setting, which shows that the flag arrived under that name. The cases
  // also cover both spellings, "--flag value" and "--flag=value".
  const Case cases[] = {{"--ssl-ca", {"--ssl-ca", "/nonexistent/ca.pem"}, "SslCa"},
                        {"--ssl-cert", {"--ssl-cert=/nonexistent/c.pem"}, "SslCert"},
                        {"--ssl-key", {"--ssl-key", "/nonexistent/c.key"}, "SslKey"},
                        {"--ssl-mode", {"--ssl-mode", "sometimes"}, "SslMode"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-e", "SELECT 1"});
    Result run = Zelsql(args);
    // Status 2 means the run failed before a statement was tried, unlike the 1 of a statement that
    // the server rejects.
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.setting)) << run.err;
  }
}

TEST(Zelsql, OutputFollowsTheTerminalAndTheFlags) {
  // Standard output is a pipe here: tab-separated without footers unless a flag says otherwise.
  const char* sql = "SELECT 1 AS a, '\xE6\x97\xA5\xE6\x9C\xAC' AS b";
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::string out;
  };
  // With tab-separated output -s drops the header; with -t it keeps the header and drops the
  // footer. The text in b is two characters in six bytes but four cells wide, so its border has
  // six dashes, four cells and a space on either side, and the header b is padded to match.
  const Case cases[] = {
      {"piped", {}, "a\tb\n1\t\xE6\x97\xA5\xE6\x9C\xAC\n"},
      {"-B", {"-B"}, "a\tb\n1\t\xE6\x97\xA5\xE6\x9C\xAC\n"},
      {"-s", {"-s"}, "1\t\xE6\x97\xA5\xE6\x9C\xAC\n"},
      {"-t, wide characters two cells",
       {"-t"},
       "+---+------+\n| a | b    |\n+---+------+\n| 1 | \xE6\x97\xA5\xE6\x9C\xAC |\n"
       "+---+------+\n1 row in set (T sec)\n"},
      {"-ts", {"-ts"},
       "+---+------+\n| a | b    |\n+---+------+\n| 1 | \xE6\x97\xA5\xE6\x9C\xAC |\n"
       "+---+------+\n"},
      {"-E", {"-E"}, "*************************** 1. row ***************************\n"
                     "a: 1\nb: \xE6\x97\xA5\xE6\x9C\xAC\n1 row in set (T sec)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-e", sql});
    Result run = Zelsql(args);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.out, Timeless(run.out));
  }
  // JSON stays valid with bytes: hexadecimal text, or base64 with --raw.
  const char* bytes = "SELECT X'00FF41' AS b";
  // The bytes hold a zero and 0xFF, which is not valid UTF-8, so they cannot stand in a JSON
  // string as they are.
  Result hex = Zelsql({"--format", "json", "-e", bytes});
  EXPECT_EQ("{\"b\":\"0x00FF41\"}\n", hex.out);
  // In base64 the three bytes 00 FF 41 are regrouped into the six-bit values 0, 15, 61 and 1,
  // which are the letters A, P, 9 and B; three bytes need no padding.
  Result raw = Zelsql({"--format", "json", "-r", "-e", bytes});
  EXPECT_EQ("{\"b\":\"AP9B\"}\n", raw.out);
}

TEST(Zelsql, VerticalEndAndClientCommands) {
  TempDir dir;
  // The first line succeeds and the second fails, so one file shows both that its output appears
  // and how its error is located. dir has to live until the last run that sources it.
  const std::string inner = dir.write("inner.sql", "SELECT 'inner' AS i;\nSELECT nosuch;\n");
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string out;
    std::string err;  // the start of standard error
  };
  // The doubled backslashes are C++ escapes; the script holds \G, \g, \c and so on. \G turns only
  // its own statement vertical, as the tab-separated result after it shows. \c discards the text
  // since the last statement end, so 'dropped' is not printed while the SELECT behind it on the
  // same line is.
  const Case cases[] = {
      {"\\G ends a statement and the next one runs",
       "SELECT 1 AS a\\G\nSELECT 2 AS b;\n", 0,
       "*************************** 1. row ***************************\na: 1\nb\n2\n", ""},
      {"\\g ends one too, \\c drops one", "SELECT 1 AS a\\g SELECT 'dropped' \\c SELECT 3 AS c;\n",
       0, "a\n1\nc\n3\n", ""},
      {"use and \\u", "use information_schema\nSELECT DATABASE();\n\\u zeltest;\nSELECT DATABASE();\n",
       0, "Database changed\nDATABASE()\ninformation_schema\nDatabase changed\nDATABASE()\nzeltest\n",
       ""},
      {"a command ends at the delimiter", "use information_schema; SELECT DATABASE() AS d;\n", 0,
       "Database changed\nd\ninformation_schema\n", ""},
      {"use quotes the name", "use `zs_no``such`\n", 1, "", "ERROR"},
      {"source and \\.", "source " + inner + "\n", 1, "i\ninner\n",
       "ERROR"},
      {"\\. stops at the failing line", "\\. " + inner + "\nSELECT 'after';\n", 1, "i\ninner\n",
       "ERROR"},
      {"help", "help\n", 0, "Client commands", ""},
      {"status", "status\n", 0, "--------------\nzelsql ", ""},
      {"\\G alone", "\\G\n", 1, "", "ERROR at line 1: No query specified\n"},
      {"quit ends the script", "SELECT 1 AS a;\nquit\nSELECT 2;\n", 0, "a\n1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql({}, c.script);
    EXPECT_EQ(c.status, run.status) << run.err;
    // Both outputs are compared only as far as the expectation reaches, which suits help and
    // status, whose later lines vary. An empty expectation therefore matches whatever was printed.
    EXPECT_EQ(c.out, run.out.substr(0, c.out.size())) << run.out;
    EXPECT_EQ(c.err, run.err.substr(0, c.err.size())) << run.err;
  }
  // The error inside the sourced file names the file and its line.
  Result run = Zelsql({}, "source " + inner + "\n");
  ExpectError(run.err, "1054 (42S22)",
              "at line 2 in file: '" + inner + "': Unknown column 'nosuch' in 'SELECT'\n");
  // The values behind these labels differ from run to run, so only the labels are looked for. The
  // exception is TLS, where the column spacing and the state are part of the text: the test
  // connection has to be unencrypted.
  Result status = Zelsql({}, "\\s\n");
  for (const char* line : {"Connection id:", "Current user:", "TLS:               not in use",
                           "Server version:", "driver library"})
    EXPECT_NE(std::string::npos, status.out.find(line)) << line << "\n" << status.out;
}

TEST(Zelsql, EveryFailurePrintsItsError) {
  // After the connection is gone, each later statement says so (none is silent).
  Result lost = Zelsql({"--force"}, "SELECT 1 AS a;\nKILL CONNECTION_ID();\nSELECT 2;\nSELECT 3;\n");
  // --force is what carries the script past the KILL; without it the run would stop at that first
  // error and the two later statements would not be tried.
  EXPECT_EQ(1, lost.status);
  EXPECT_EQ("a\n1\n", lost.out);
  // Three stages of one loss: the KILL itself is answered with 1927, the next statement finds the
  // connection broken (2013), and the one after that is told it is already gone (2006).
  EXPECT_EQ("ERROR 1927 (70100) at line 2: Connection was killed\n"
            "ERROR 2013 (HY000) at line 3: Lost connection to server during query\n"
            "ERROR 2006 (HY000) at line 4: Server has gone away\n",
            lost.err);
  // A statement with a NUL byte is refused whole: the rows stay.
  Result setup = Zelsql({}, "CREATE OR REPLACE TABLE zs_nt (id INT);\nINSERT INTO zs_nt VALUES (1), (2);\n");
  ASSERT_EQ(0, setup.status) << setup.err;
  // The length is given because a string built from the literal alone would end at the NUL. It
  // counts 17 characters up to the table name, the NUL, 14 for the WHERE part and the line end, 33
  // in all. Cut at the NUL, the statement would delete both rows.
  Result nul = Zelsql({}, std::string("DELETE FROM zs_nt\0 WHERE id = 1;\n", 33));
  EXPECT_EQ(1, nul.status);
  // The byte position is left out of the comparison because it depends on the test process's
  // number: zs_nt is sent with the longer prefix, which moves the NUL further back.
  EXPECT_EQ(0u, nul.err.find("ERROR at line 1: the statement holds a NUL byte (at byte ")) << nul.err;
  EXPECT_NE(std::string::npos, nul.err.find("); it was not sent\n")) << nul.err;
  // Asks the server itself whether the rows survived, since the error message alone would not
  // prove that nothing was executed.
  Result count = Zelsql({"-N", "-e", "SELECT COUNT(*) FROM zs_nt"});
  EXPECT_EQ("2\n", count.out);
  // A long statement across many pieces of input arrives whole.
  const std::string big(3 * 1000 * 1000, 'x');
  // Three million characters do not fit into a pipe at once, so Run hands them over in many writes
  // while it reads the outputs. The quoted "it''s;" and the second SELECT show that the splitting
  // is still right after so long a literal.
  Result longOne = Zelsql({"-N"}, "SELECT LENGTH('" + big + "'), 'it''s;' AS q;\nSELECT 2;\n");
  // A server error could quote the statement, so the failure message is cut to 200 characters.
  EXPECT_EQ(0, longOne.status) << longOne.err.substr(0, 200);
  EXPECT_EQ("3000000\tit's;\n2\n", longOne.out);
}

TEST(Zelsql, ParameterCountsAndNull) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  };
  // --param and --param-null fill the markers in the order they are given, so the NULL goes to n
  // and "x" to t. A question mark inside quotes is not counted. The two count messages are mirror
  // images, which checks singular and plural for both markers and values.
  const Case cases[] = {
      {"NULL and text", {"-e", "SELECT ? IS NULL AS n, ? AS t", "--param-null", "--param", "x"}, 0,
       "n\tt\n1\tx\n", ""},
      {"a marker in quotes is text", {"-e", "SELECT '?' AS q, ? AS v", "--param", "1"}, 0,
       "q\tv\n?\t1\n", ""},
      {"too few values", {"-e", "SELECT ?, ?", "--param", "1"}, 2, "",
       "zelsql: the statement has 2 markers (?) but 1 value was given (--param, --param-null)\n"},
      {"too many values", {"-e", "SELECT ?", "--param", "1", "--param-null"}, 2, "",
       "zelsql: the statement has 1 marker (?) but 2 values were given (--param, --param-null)\n"},
      {"two statements", {"-e", "SELECT ?; SELECT ?", "--param", "1"}, 2, "",
       "zelsql: --param binds the markers of exactly one statement, and -e holds 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = Zelsql(c.args);
    // Wrong counts end with status 2 and an empty standard output, as misuse of the command line,
    // not as a statement that failed on the server.
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
  }
}

}  // namespace
}  // namespace zelsqltest
