// The prompt over libedit's readline interface. History lives in ZELSQL_HISTFILE, else
// ~/.zelsql_history, and is neither read nor written with --no-history.
#include "prompt.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelsql {
namespace {

std::string HistoryFile() {
  const char* file = std::getenv("ZELSQL_HISTFILE");
  if (file != nullptr && *file != '\0') return file;
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.zelsql_history" : "";
}

bool IsQuit(const std::string& line) {
  std::string word;
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != ';') word += c;
  }
  return word == "quit" || word == "exit" || word == "\\q";
}

}  // namespace

int RunPrompt(Session& session, const Options& options) {
  const std::string history = options.bNoHistory ? "" : HistoryFile();
  using_history();
  if (!history.empty()) read_history(history.c_str());
  ScriptSplitter splitter;
  for (;;) {
    char* raw = readline(splitter.pending() ? "    -> " : "zelsql> ");
    if (raw == nullptr) {
      std::printf("\nBye\n");
      break;
    }
    std::string line = raw;
    std::free(raw);
    if (!options.bNoHistory && line.find_first_not_of(" \t") != std::string::npos)
      add_history(line.c_str());
    if (!splitter.pending() && IsQuit(line)) {
      std::printf("Bye\n");
      break;
    }
    splitter.feed(line + "\n");
    Statement statement;
    while (splitter.next(&statement)) {
      statement.line = 0;  // a place in the session says nothing at the prompt
      session.run(statement);  // reported; the prompt goes on
    }
  }
  if (!history.empty()) write_history(history.c_str());
  std::fflush(stdout);
  // Failures were shown as they happened; leaving the prompt is a success.
  return kExitOk;
}

std::string ReadPassword(const char* prompt) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  termios saved{};
  const bool bTerminal = tcgetattr(fd, &saved) == 0;
  if (bTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  if (write(fd, prompt, std::strlen(prompt)) < 0) {
    // Nothing to do: the answer is read all the same.
  }
  std::string password;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n' && c != '\r') password += c;
  if (bTerminal) tcsetattr(fd, TCSAFLUSH, &saved);
  close(fd);
  return password;
}

}  // namespace zelsql
