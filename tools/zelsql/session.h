// A connected session: the driver, one connection, and the statements run on it, their rows
// printed and their failures reported with the statement's place. Depends on flat.h, print.h,
// script.h and options.h.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "flat.h"
#include "options.h"
#include "script.h"

namespace zelsql {

enum ExitStatus { kExitOk = 0, kExitSqlError = 1, kExitUsage = 2 };

class Session {
 public:
  explicit Session(const Options& options) : options_(options) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the driver library (only that: --version needs no server).
  bool load(std::string* error);
  // Connects with the options' properties and the password; false with the message.
  bool connect(const std::string& password, std::string* error);
  // Runs one statement and prints its results; false when it failed (reported already).
  // params bind its markers as text values.
  bool run(const Statement& statement, const std::vector<std::string>& params = {});
  // Calls a stored procedure with the input values in order and prints its rows, then its
  // output parameters by name.
  bool call(const std::string& procedure, const std::vector<std::string>& args);

  const Flat& flat() const { return f_; }
  std::string driverVersion();

 private:
  bool report(const Statement& statement, void* handle, ZELResult rc);
  void* newCommand(const char* type);
  // Describes parameter ordinal as text with room for at least room characters and sets it.
  bool bindText(void* row, int32_t ordinal, const std::string& value, STMTParamType direction,
                int64_t room = 0);
  // Prints every reader of the command, starting with first; false on a failure.
  bool printReaders(const Statement& statement, void* command, void* first, double started);
  void footer(const char* text, double started);

  const Options& options_;
  Flat f_;
  void* driver_ = nullptr;
  void* connection_ = nullptr;
  bool bUnicode_ = false;
};

}  // namespace zelsql
