// A connected session: the driver, one connection, and the statements run on it, their rows
// printed and their failures reported with the statement's place. Depends on flat.h, print.h,
// script.h and options.h.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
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
  // Connects with the options' properties and the password (null: none given, so the option
  // file's applies); false with the message. With bCanceller a second connection is kept for
  // cancel().
  bool connect(const std::string* password, bool bCanceller, std::string* error);
  // Runs one statement and prints its results; false when it failed (reported already).
  // params bind its markers as text values or NULL.
  bool run(const Statement& statement, const std::vector<Param>& params = {});
  // Calls a stored procedure with the input values in order and prints its rows, then its
  // output parameters by name.
  bool call(const std::string& procedure, const std::vector<std::string>& args);

  // --load: the file's records into the table through the driver's batches; an exit status.
  int loadFile();

  // status: the server, the connection and the versions.
  bool status(const Statement& command);
  // Reports a failure of zelsql's own in the ERROR form; false.
  bool fail(const Statement& where, const std::string& message);
  // Ctrl-C: stops the running statement with KILL QUERY over the second connection (safe from
  // another thread); false when no statement runs or the kill failed (reported).
  bool cancel();

  const Flat& flat() const { return f_; }
  // A "ZEL.MetaData" command for the describe commands (meta.cpp), closed by the caller; null
  // when the connection makes none (reported).
  void* metaCommand() { return newCommand("ZEL.MetaData"); }
  std::string driverVersion();

 private:
  // A failure's ERROR line; bServer when the failure came from the server or the client library
  // (their error number and SQLSTATE are read from the connection).
  bool report(const Statement& statement, void* handle, ZELResult rc, bool bServer = true);
  bool runText(const Statement& statement, const std::vector<Param>& params);
  void* connectOne(const std::string* password, std::string* error);
  std::string vendor(const char* name);
  // Whether the stored procedure exists (true when that cannot be read).
  bool exists(const std::string& procedure);
  // The first row of a query, each value as text; false on a failure (reported).
  bool queryRow(const std::string& sql, std::vector<std::string>* values);
  void* newCommand(const char* type);
  // Describes parameter ordinal as text with room for at least room characters and sets it.
  bool bindText(void* row, int32_t ordinal, const Param& value, STMTParamType direction,
                int64_t room = 0);
  // Prints every result of the command, starting with first (null: a result without rows);
  // false on a failure.
  bool printReaders(const Statement& statement, void* command, void* first, double started);
  void footer(const char* text, double started);

  const Options& options_;
  Flat f_;
  void* driver_ = nullptr;
  void* connection_ = nullptr;
  bool bUnicode_ = false;
  std::string connectionId_;        // the server's id of connection_, for KILL QUERY
  void* canceller_ = nullptr;       // the second connection
  std::mutex cancelLock_;           // one use of canceller_ at a time
  std::atomic<bool> bRunning_{false};
};

}  // namespace zelsql
