// Runs zelsql as a child process for the tests: arguments, standard input and environment in,
// exit status and both outputs back, every wait bounded. Depends on testenv.h.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelsqltest {

struct Result {
  int status = -1;  // exit status, or -1 when it did not exit in time or was killed
  std::string out, err;
};

// zelsql with the test server's connection flags first (unless bare), then args. The password
// comes through ZELSQL_PASSWORD; env adds or (with an empty value) removes variables.
Result Zelsql(const std::vector<std::string>& args, const std::string& input = "",
           const std::map<std::string, std::string>& env = {}, bool bare = false);

// The connection flags of the test server.
std::vector<std::string> ServerFlags();

// Output with the elapsed times blanked: "(0.01 sec)" becomes "(T sec)".
std::string Timeless(const std::string& text);

// The contents of a file of expected/.
std::string Expected(const std::string& name);

// Sets the environment of a child: the test server's password, env applied on top.
void PrepareChildEnvironment(const std::map<std::string, std::string>& env);

// The command line of zelsql, with ZELSQL_TEST_WRAPPER (valgrind) in front when set.
std::vector<std::string> Command(const std::vector<std::string>& args, bool bare);

}  // namespace zelsqltest
