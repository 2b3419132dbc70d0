// The client commands (help, source, use, status, quit and their backslash forms) as one table,
// and the runner that takes what the splitter hands out: SQL to the session, a command to its
// row of the table. Depends on session.h and script.h.
#pragma once

#include <string>

#include "script.h"
#include "session.h"

namespace zelsql {

enum class Outcome { kOk, kFailed, kQuit };

class Runner;

struct ClientCommand {
  const char* pszName;      // "source", or null for a backslash form only
  const char* pszShort;     // "\\."
  const char* pszArgument;  // "FILE", or null
  const char* pszHelp;
  Outcome (*run)(Runner& runner, const Statement& command);
};

// Whether a line's first word (lower case, or a backslash form) names a client command.
bool IsClientCommand(const std::string& word);

class Runner {
 public:
  Runner(Session& session, const Options& options) : session_(session), options_(options) {}

  // Runs one statement or command; failures were reported.
  Outcome run(Statement& statement, const std::vector<Param>& params = {});
  // Runs what the splitter has ready; stops at a failure unless --force, or at quit.
  Outcome drain(ScriptSplitter& splitter, const std::vector<Param>& params = {});
  // A script file (source): its statements, errors naming the file and its lines.
  Outcome runFile(const std::string& path);

  Session& session() { return session_; }
  const Options& options() const { return options_; }
  // The file being read by source, for the error lines; empty for the main input.
  const std::string& file() const { return file_; }

 private:
  Session& session_;
  const Options& options_;
  std::string file_;
  int depth_ = 0;
};

}  // namespace zelsql
