// zelsql: runs SQL through the zelmysql driver from the command line, a script or a prompt.
// Parses the flags, connects, and hands the statements to the runner one by one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"
#include "prompt.h"
#include "script.h"
#include "session.h"

using namespace zelsql;

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "zelsql: %s\n", message.c_str());
  return kExitUsage;
}

// A script from a stream, fed in pieces so a long one is never held whole.
int RunStream(Runner& runner, FILE* in, const Options& options) {
  ScriptSplitter splitter(IsClientCommand);
  bool bFailed = false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    splitter.feed(std::string(buffer, n));
    const Outcome outcome = runner.drain(splitter);
    if (outcome == Outcome::kQuit) return bFailed ? kExitSqlError : kExitOk;
    if (outcome == Outcome::kFailed) {
      bFailed = true;
      if (!options.bForce) return kExitSqlError;
    }
  }
  if (std::ferror(in)) return Usage(std::string("cannot read the script: ") + std::strerror(errno));
  splitter.finish();
  if (runner.drain(splitter) == Outcome::kFailed) bFailed = true;
  return bFailed ? kExitSqlError : kExitOk;
}

bool Readable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The option file: --defaults-file, else ~/.my.cnf when there is one; none with --no-defaults.
bool FindOptionFile(Options* options, std::string* error) {
  if (options->bNoDefaults) return true;
  if (!options->defaultsFile.empty()) {
    if (!Readable(options->defaultsFile)) {
      *error = "cannot read the option file " + options->defaultsFile;
      return false;
    }
    options->optionFile = options->defaultsFile;
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0' && Readable(std::string(home) + "/.my.cnf"))
    options->optionFile = std::string(home) + "/.my.cnf";
  return true;
}

// --param values must match the markers of the one -e statement, in number.
bool CheckParameters(const Options& options, std::string* error) {
  if (options.params.empty()) return true;
  ScriptSplitter splitter;
  splitter.feed(options.execute[0]);
  splitter.finish();
  Statement statement;
  size_t statements = 0, markers = 0;
  while (splitter.next(&statement)) {
    ++statements;
    markers = CountMarkers(statement.sql);
  }
  if (statements != 1) {
    *error = "--param binds the markers of exactly one statement, and -e holds " +
             std::to_string(statements);
    return false;
  }
  if (markers != options.params.size()) {
    *error = "the statement has " + std::to_string(markers) + " marker" +
             (markers == 1 ? "" : "s") + " (?) but " + std::to_string(options.params.size()) +
             " value" + (options.params.size() == 1 ? " was" : "s were") +
             " given (--param, --param-null)";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  std::vector<std::string> warnings;
  if (!ParseOptions(argc, argv, &options, &error, &warnings)) return Usage(error);
  if (options.bHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitOk;
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "zelsql: warning: %s\n", w.c_str());
  if (!CheckParameters(options, &error)) return Usage(error);
  if (!FindOptionFile(&options, &error)) return Usage(error);
  // A table for a person, tab-separated values for a program, as the server's own client does.
  if (!options.bFormatGiven && !options.loadFile.empty()) {
    options.format = Format::kCsv;
  } else if (!options.bFormatGiven) {
    options.format = isatty(1) != 0 && !options.bSilent ? Format::kTable : Format::kTsv;
    if (options.bSilent) options.bNoHeader = true;
  }

  // An unreadable script is a usage error found before any connection is made.
  FILE* script = nullptr;
  if (!options.script.empty()) {
    script = std::fopen(options.script.c_str(), "rb");
    if (script == nullptr)
      return Usage("cannot read the script " + options.script + ": " + std::strerror(errno));
  }
  struct Closer {
    FILE* f;
    ~Closer() {
      if (f != nullptr) std::fclose(f);
    }
  } closer{script};

  Session session(options);
  if (!session.load(&error)) return Usage(error);
  if (options.bVersion) {
    int32_t major = 0, minor = 0, patch = 0;
    session.flat().ZELLoader_GetLibraryVersion(&major, &minor, &patch);
    std::printf("zelsql %d.%d.%d, driver library %d.%d.%d (interface %s)\n", ZEL_VERSION_MAJOR,
                ZEL_VERSION_MINOR, ZEL_VERSION_PATCH, static_cast<int>(major),
                static_cast<int>(minor), static_cast<int>(patch), session.driverVersion().c_str());
    return kExitOk;
  }

  const bool bInteractive = options.execute.empty() && options.callProcedure.empty() &&
                            script == nullptr && isatty(0) != 0;
  // The password: attached to -p, else asked for (a lone -p), else the environment, else none
  // given, so the option file's applies.
  std::string password;
  bool bPassword = true;
  const char* env = nullptr;
  if (options.bPasswordGiven) {
    password = options.password;
  } else if (options.bPasswordPrompt) {
    password = ReadPassword("Enter password: ");
  } else if ((env = std::getenv("ZELSQL_PASSWORD")) != nullptr ||
             (env = std::getenv("MYSQL_PWD")) != nullptr) {
    password = env;
  } else {
    bPassword = false;
  }
  const bool bConnected = session.connect(bPassword ? &password : nullptr, bInteractive, &error);
  std::fill(password.begin(), password.end(), '\0');
  if (!bConnected) return Usage(error);

  if (!options.loadFile.empty()) return session.loadFile();
  Runner runner(session, options);
  if (!options.callProcedure.empty())
    return session.call(options.callProcedure, options.callArgs) ? kExitOk : kExitSqlError;
  if (!options.execute.empty()) {
    bool bFailed = false;
    ScriptSplitter splitter(IsClientCommand);
    for (const std::string& sql : options.execute) {
      splitter.feed(sql);
      splitter.feed("\n");
      splitter.finish();
      const Outcome outcome = runner.drain(splitter, options.params);
      if (outcome == Outcome::kQuit) break;
      if (outcome == Outcome::kFailed) {
        bFailed = true;
        if (!options.bForce) return kExitSqlError;
      }
      splitter = ScriptSplitter(IsClientCommand);
    }
    return bFailed ? kExitSqlError : kExitOk;
  }
  if (bInteractive) {
    StartInterrupts(session);
    const int status = RunPrompt(runner, options);
    StopInterrupts();
    return status;
  }
  return RunStream(runner, script != nullptr ? script : stdin, options);
}
