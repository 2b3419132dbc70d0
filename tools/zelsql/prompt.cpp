// The prompt over libedit's readline interface, driven a character at a time (the callback
// form) so that one poll waits on the terminal and on Ctrl-C alike. History lives in
// ZELSQL_HISTFILE, else ~/.zelsql_history, one entry a statement, each written to the file as
// it runs; neither read nor written with --no-history.
#include "prompt.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace zelsql {
namespace {

std::string HistoryFile() {
  const char* file = std::getenv("ZELSQL_HISTFILE");
  if (file != nullptr && *file != '\0') return file;
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.zelsql_history" : "";
}

// Ctrl-C: the handler only writes a byte; the watcher thread decides what it means.
int g_signalPipe[2] = {-1, -1};  // handler -> watcher
int g_promptPipe[2] = {-1, -1};  // watcher -> prompt (Ctrl-C with no statement running)
std::thread g_watcher;
struct sigaction g_previous;

void OnInterrupt(int) {
  const int saved = errno;
  const char b = 'c';
  if (write(g_signalPipe[1], &b, 1) < 0) {
    // Nothing to do in a signal handler; the next Ctrl-C tries again.
  }
  errno = saved;
}

void Watch(Session* session) {
  char b;
  while (read(g_signalPipe[0], &b, 1) == 1 && b == 'c') {
    if (session->cancel()) {
      std::fputs("Ctrl-C -- the statement was stopped (KILL QUERY)\n", stderr);
    } else if (write(g_promptPipe[1], &b, 1) < 0) {
      // The prompt is gone; nothing waits for the byte.
    }
  }
}

// The line the callback handed over, or the end of input.
struct LineState {
  bool bHave = false;
  bool bEof = false;
  std::string line;
} g_line;

void OnLine(char* line) {
  g_line.bHave = true;
  if (line == nullptr) {
    g_line.bEof = true;
  } else {
    g_line.line = line;
    std::free(line);
  }
}

class History {
 public:
  History(const std::string& file) : file_(file) {
    using_history();
    if (!file_.empty()) read_history(file_.c_str());
  }
  // One entry a statement, on disk at once: a crash loses nothing typed before it. The file is
  // libedit's own form (a header line, each entry a line with blanks, line ends, backslashes and
  // bytes outside printable ASCII as \ooo), so read_history reads it back; it is appended to
  // here because libedit's append_history writes older entries again.
  void add(const std::string& typed) {
    std::string entry = typed;
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r' || entry.back() == ' '))
      entry.pop_back();
    if (entry.empty()) return;
    add_history(entry.c_str());
    if (file_.empty()) return;
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    std::string line = fstat(fd, &st) == 0 && st.st_size == 0 ? "_HiStOrY_V2_\n" : "";
    for (unsigned char c : entry) {
      if (c <= ' ' || c == '\\' || c >= 0x7F) {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        line += octal;
      } else {
        line += static_cast<char>(c);
      }
    }
    line += '\n';
    if (write(fd, line.data(), line.size()) < 0) {
      // A history that cannot be written is no reason to stop.
    }
    close(fd);
  }

 private:
  std::string file_;
};

}  // namespace

void StartInterrupts(Session& session) {
  if (pipe(g_signalPipe) != 0 || pipe(g_promptPipe) != 0) return;
  for (int fd : {g_signalPipe[0], g_signalPipe[1], g_promptPipe[0], g_promptPipe[1]})
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  g_watcher = std::thread(Watch, &session);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previous);
}

void StopInterrupts() {
  if (!g_watcher.joinable()) return;
  sigaction(SIGINT, &g_previous, nullptr);
  const char b = 'q';
  if (write(g_signalPipe[1], &b, 1) == 1) g_watcher.join();
  else g_watcher.detach();
}

int RunPrompt(Runner& runner, const Options& options) {
  History history(options.bNoHistory ? "" : HistoryFile());
  ScriptSplitter splitter(IsClientCommand);
  splitter.keepTyped();
  rl_catch_signals = 0;  // Ctrl-C is ours
  const char* prompt = "zelsql> ";
  rl_callback_handler_install(prompt, OnLine);
  bool bDone = false;
  while (!bDone) {
    pollfd fds[2] = {{0, POLLIN, 0}, {g_promptPipe[0], POLLIN, 0}};
    if (poll(fds, g_promptPipe[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (g_promptPipe[0] >= 0 && (fds[1].revents & POLLIN) != 0) {
      char b;
      if (read(g_promptPipe[0], &b, 1) == 1) {
        // Ctrl-C at the prompt: the line and the unfinished statement go.
        rl_replace_line("", 0);
        splitter.clear();
        rl_callback_handler_remove();
        std::fputs("^C\n", stdout);
        std::fflush(stdout);
        prompt = "zelsql> ";
        rl_callback_handler_install(prompt, OnLine);
      }
      continue;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    rl_callback_read_char();
    if (!g_line.bHave) continue;
    g_line.bHave = false;
    rl_callback_handler_remove();
    if (g_line.bEof) {
      std::printf("\nBye\n");
      break;
    }
    splitter.feed(g_line.line + "\n");
    Statement statement;
    while (splitter.next(&statement)) {
      statement.line = 0;  // a place in the session says nothing at the prompt
      if (!options.bNoHistory) history.add(statement.typed);
      if (runner.run(statement) == Outcome::kQuit) {
        std::printf("Bye\n");
        bDone = true;
        break;
      }
    }
    if (bDone) break;
    prompt = splitter.pending() ? "    -> " : "zelsql> ";
    rl_callback_handler_install(prompt, OnLine);
  }
  rl_callback_handler_remove();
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
