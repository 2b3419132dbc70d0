// zelsql: runs SQL through the zelmysql driver from the command line, a script or a prompt.
// Parses the flags, connects, and hands the statements to the session one by one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Runs every statement the splitter has ready; false once one failed without --force.
bool Drain(Session& session, ScriptSplitter& splitter, const Options& options, bool* bFailed,
           const std::vector<std::string>& params = {}) {
  Statement statement;
  while (splitter.next(&statement)) {
    if (!session.run(statement, params)) {
      *bFailed = true;
      if (!options.bForce) return false;
    }
  }
  return true;
}

// A script from a stream, fed in pieces so a long one is never held whole.
int RunStream(Session& session, FILE* in, const Options& options) {
  ScriptSplitter splitter;
  bool bFailed = false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    splitter.feed(std::string(buffer, n));
    if (!Drain(session, splitter, options, &bFailed)) return kExitSqlError;
  }
  if (std::ferror(in)) return Usage(std::string("cannot read the script: ") + std::strerror(errno));
  splitter.finish();
  Drain(session, splitter, options, &bFailed);
  return bFailed ? kExitSqlError : kExitOk;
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
  std::string password = options.password;
  if (!options.bPasswordGiven) {
    const char* env = std::getenv("ZELSQL_PASSWORD");
    if (env != nullptr) {
      password = env;
    } else if (isatty(0) != 0) {
      password = ReadPassword("Password: ");
    }
  }
  if (!session.connect(password, &error)) return Usage(error);
  std::fill(password.begin(), password.end(), '\0');

  if (!options.callProcedure.empty())
    return session.call(options.callProcedure, options.callArgs) ? kExitOk : kExitSqlError;
  if (!options.execute.empty()) {
    bool bFailed = false;
    ScriptSplitter splitter;
    for (const std::string& sql : options.execute) {
      splitter.feed(sql);
      splitter.feed(splitter.delimiter());
      if (!Drain(session, splitter, options, &bFailed, options.params)) return kExitSqlError;
    }
    return bFailed ? kExitSqlError : kExitOk;
  }
  if (bInteractive) return RunPrompt(session, options);
  return RunStream(session, script != nullptr ? script : stdin, options);
}
