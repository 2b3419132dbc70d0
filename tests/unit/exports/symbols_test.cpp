// The built driver library exports exactly the plain C functions listed in exports.txt: a stray
// symbol (a C++ name, a helper that lost its visibility) or a lost export fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "testenv.h"

namespace {

std::set<std::string> expectedSymbols() {
  std::ifstream in(zeltest::sourceDir() + "/tests/unit/exports/exports.txt");
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

// Name -> nm type letter of every defined dynamic symbol.
bool exportedSymbols(const std::string& library, std::map<std::string, char>* symbols) {
  std::string command = "nm -D --defined-only '" + library + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream line(buffer);
    std::string address, type, name;
    if (!(line >> address >> type >> name)) continue;
    name = name.substr(0, name.find('@'));  // drop a version suffix
    (*symbols)[name] = type.empty() ? '?' : type[0];
  }
  return pclose(pipe) == 0;
}

TEST(ExportedSymbolsTest, ExactlyTheListedCFunctions) {
  std::set<std::string> expected = expectedSymbols();
  ASSERT_GT(expected.size(), 60u) << "exports.txt not found or empty";
  std::map<std::string, char> actual;
  ASSERT_TRUE(exportedSymbols(zeltest::driverLibrary(), &actual))
      << "nm failed on " << zeltest::driverLibrary();

  for (const auto& [name, type] : actual) {
    EXPECT_TRUE(expected.count(name)) << "exported but not listed: " << name;
    EXPECT_EQ('T', type) << name << " should be a function";
  }
  for (const std::string& name : expected) {
    EXPECT_TRUE(actual.count(name)) << "listed but not exported: " << name;
  }
}

}  // namespace
