// The client commands. A row here is all a new command needs: the splitter asks
// IsClientCommand, the runner finds the row, help lists it.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "meta.h"

namespace zelsql {
namespace {

// Maps the first word of a client command to a function through one table, and runs script files
// that may call further ones. Runner::run sends plain SQL to the session and looks a command up
// with Find; drain repeats that for each statement the splitter has ready. runFile feeds a file to
// a splitter of its own and drains it piece by piece, and Source calls runFile again for a nested
// file, with file_ and depth_ set on the way in and put back on the way out. Outcomes travel up
// the same chain, so a quit in a nested file ends the outer ones too.
constexpr int kMaxSourceDepth = 16;  // source within source, so a loop of files ends

// Declared ahead because the table in Commands() holds Help's address while Help itself walks that
// table.
Outcome Help(Runner& runner, const Statement& command);

Outcome Source(Runner& runner, const Statement& command) {
  if (command.sql.empty()) {
    runner.session().fail(command, "source needs a file name (source FILE or \\. FILE)");
    return Outcome::kFailed;
  }
  return runner.runFile(command.sql);
}

Outcome Use(Runner& runner, const Statement& command) {
  // One pair of matching quotes is taken off. The length test keeps a lone quote from counting as
  // both its own start and end.
  std::string name = command.sql;
  if (name.size() >= 2 && (name.front() == '`' || name.front() == '\'' || name.front() == '"') &&
      name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  // Tested after the quotes are gone, so that a bare pair of quotes counts as no name too.
  if (name.empty()) {
    runner.session().fail(command, "use needs a database name (use DB or \\u DB)");
    return Outcome::kFailed;
  }
  // The name is quoted as a name, so no text of it reaches the server as SQL.
  std::string quoted = "`";
  // A backtick within the name is doubled: a`b is sent as `a``b`.
  for (char c : name) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  // The copy keeps the command's other fields, such as its line. Clearing the command word makes
  // it plain SQL, the mark Runner::run goes by as well.
  Statement sql = command;
  sql.command.clear();
  sql.sql = "USE " + quoted + "`";
  if (!runner.session().run(sql)) return Outcome::kFailed;
  std::printf("Database changed\n");
  std::fflush(stdout);
  return Outcome::kOk;
}

Outcome Status(Runner& runner, const Statement& command) {
  return runner.session().status(command) ? Outcome::kOk : Outcome::kFailed;
}

Outcome Quit(Runner&, const Statement&) { return Outcome::kQuit; }

// Built on the first call and kept until the program ends, so the row pointers that Find returns
// stay valid. A null pszName or pszShort means that the command lacks that form.
const std::vector<ClientCommand>& Commands() {
  static const std::vector<ClientCommand> kCommands = {
      {"help", "\\h", nullptr, "this list (\\? too)", Help},
      {nullptr, "\\?", nullptr, "this list", Help},
      {"source", "\\.", "FILE", "run the statements of FILE", Source},
      {"use", "\\u", "DB", "make DB the current database", Use},
      {"status", "\\s", nullptr, "server, connection, user, TLS cipher and driver versions",
       Status},
      {nullptr, "\\dt", "[PATTERN]", "tables and views (of DB.PATTERN or the current database)",
       Describe},
      {nullptr, "\\d", "TABLE", "columns of TABLE (or DB.TABLE), then its indexes and keys",
       Describe},
      {nullptr, "\\df", "[PATTERN]", "procedures and functions with their parameters", Describe},
      {"quit", "\\q", nullptr, "leave (exit and Ctrl-D too)", Quit},
      {"exit", nullptr, nullptr, "leave", Quit},
  };
  return kCommands;
}

const ClientCommand* Find(const std::string& word) {
  for (const ClientCommand& c : Commands()) {
    // The null tests come first because a std::string cannot be compared with a null pointer.
    if ((c.pszName != nullptr && word == c.pszName) || (c.pszShort != nullptr && word == c.pszShort))
      return &c;
  }
  return nullptr;
}

Outcome Help(Runner& runner, const Statement& command) {
  // Only the word help passes its argument to the server; \h and \? print the list even with text
  // after them.
  if (!command.sql.empty() && command.command == "help") {
    // "help TOPIC" is the server's help, as the statement it is.
    Statement sql = command;
    sql.command.clear();
    sql.sql = command.typed;
    while (!sql.sql.empty() && (sql.sql.back() == ';' || sql.sql.back() == ' ')) sql.sql.pop_back();
    return runner.session().run(sql) ? Outcome::kOk : Outcome::kFailed;
  }
  std::string text = "Client commands (first on a line; the end mark is optional):\n";
  for (const ClientCommand& c : Commands()) {
    // The row for \? exists for Find alone; the help row already mentions it in its text.
    if (c.pszName == nullptr && c.pszShort != nullptr && std::strcmp(c.pszShort, "\\?") == 0)
      continue;
    std::string left = c.pszName != nullptr ? c.pszName : c.pszShort;
    if (c.pszName != nullptr && c.pszShort != nullptr) left += std::string(" (") + c.pszShort + ")";
    if (c.pszArgument != nullptr) left += std::string(" ") + c.pszArgument;
    // Pads the left part to 22 characters, the width of the fixed lines below; a part of 22 or
    // more gets one blank. "source (\.) FILE" has 16 and gets six.
    left.resize(left.size() < 22 ? 22 : left.size() + 1, ' ');
    text += left + c.pszHelp + "\n";
  }
  // These four have no row in the table, so they are listed by hand.
  text +=
      "\\g                    end the statement (as the delimiter does)\n"
      "\\G                    end the statement, its rows shown one column a line\n"
      "\\c                    clear the statement typed so far\n"
      "delimiter TEXT        make TEXT the end mark instead of ';'\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  (void)runner;
  return Outcome::kOk;
}

}  // namespace

bool IsClientCommand(const std::string& word) { return Find(word) != nullptr; }

Outcome Runner::run(Statement& statement, const std::vector<Param>& params) {
  // Stamped before anything can fail, so that an error names the file being read at this moment.
  statement.file = file_;
  if (statement.command.empty())
    return session_.run(statement, params) ? Outcome::kOk : Outcome::kFailed;
  const ClientCommand* command = Find(statement.command);
  if (command == nullptr) {
    session_.fail(statement, "unknown command " + statement.command);
    return Outcome::kFailed;
  }
  return command->run(*this, statement);
}

Outcome Runner::drain(ScriptSplitter& splitter, const std::vector<Param>& params) {
  Outcome outcome = Outcome::kOk;
  Statement statement;
  while (splitter.next(&statement)) {
    Outcome one = run(statement, params);
    if (one == Outcome::kQuit) return one;
    if (one == Outcome::kFailed) {
      // The failure is remembered: under --force a later success does not turn the result back to
      // kOk.
      outcome = Outcome::kFailed;
      if (!options_.bForce) return outcome;
    }
  }
  return outcome;
}

Outcome Runner::runFile(const std::string& path) {
  // depth_ counts the files now open, so sixteen may nest and the seventeenth is refused. file_
  // still names the file that holds the source command.
  if (depth_ >= kMaxSourceDepth) {
    Statement where;
    where.file = file_;
    session_.fail(where, "source goes " + std::to_string(kMaxSourceDepth) +
                             " files deep; not reading " + path);
    return Outcome::kFailed;
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    Statement where;
    where.file = file_;
    session_.fail(where, "cannot read " + path + ": " + std::strerror(errno));
    return Outcome::kFailed;
  }
  const std::string outer = file_;
  file_ = path;
  ++depth_;
  // A separate splitter leaves text still waiting in the outer file's splitter untouched.
  ScriptSplitter splitter(IsClientCommand);
  Outcome outcome = Outcome::kOk;
  char buffer[65536];
  size_t n;
  bool bStopped = false;
  // A statement cut by the end of a piece waits in the splitter until the next piece completes it.
  while (!bStopped && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    splitter.feed(std::string(buffer, n));
    Outcome one = drain(splitter);
    if (one != Outcome::kOk) outcome = one;
    bStopped = one == Outcome::kQuit || (one == Outcome::kFailed && !options_.bForce);
  }
  // finish() is reached only at the true end of the file, so a statement cut short by a read error
  // is not run.
  if (!bStopped) {
    if (std::ferror(in)) {
      Statement where;
      where.file = file_;
      session_.fail(where, "cannot read " + path + ": " + std::strerror(errno));
      outcome = Outcome::kFailed;
    } else {
      splitter.finish();
      Outcome one = drain(splitter);
      if (one != Outcome::kOk) outcome = one;
    }
  }
  std::fclose(in);
  // No path returns between the increment and this point, so depth and file name are put back
  // after a failure or a quit as well.
  --depth_;
  file_ = outer;
  return outcome;
}

}  // namespace zelsql
