// The interactive prompt through a pseudo-terminal: a statement over two lines with the
// continuation prompt, the history kept in ZELSQL_HISTFILE (a statement an entry, written as it
// runs) and recalled with the up arrow in the next session, \G, Ctrl-C at the prompt and
// during a statement, the password asked for by a lone -p, and Ctrl-D to leave.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testenv.h"
#include "zelsql_run.h"

namespace zelsqltest {
namespace {

class Terminal {
 public:
  explicit Terminal(const std::string& history, const std::vector<std::string>& args = {},
                    std::map<std::string, std::string> env = {}) {
    const std::vector<std::string> argv = Command(args, false);
    env["ZELSQL_HISTFILE"] = history;
    env["TERM"] = "dumb";
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      PrepareChildEnvironment(env);
      std::vector<char*> p;
      for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
      p.push_back(nullptr);
      execvp(p[0], p.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Reads until the output holds text (or 60 seconds pass); true when it does.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !readSome()) return false;
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) {
    if (write(fd_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write to the terminal";
  }
  // The exit status once the program ends (within 60 seconds), else -1.
  int status() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (readSome()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      readSome();
    }
    return -1;
  }
  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return pid_ > 0;
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

TEST(ZelsqlPrompt, MultiLineStatementHistoryAndCtrlD) {
  char dir[] = "/tmp/zelsqlpty.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string history = std::string(dir) + "/history";
  {
    Terminal t(history);
    ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
    t.type("SELECT 6 * 7\r");
    ASSERT_TRUE(t.waitFor("    -> ")) << t.output();
    t.type("  AS answer;\r");
    ASSERT_TRUE(t.waitFor("| answer |")) << t.output();
    ASSERT_TRUE(t.waitFor("|     42 |")) << t.output();
    ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
    t.type("SELECT 'kept' AS h;\r");
    ASSERT_TRUE(t.waitFor("| kept |")) << t.output();
    ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
    t.type("\x04");  // Ctrl-D
    EXPECT_EQ(0, t.status()) << t.output();
    EXPECT_NE(std::string::npos, t.output().find("Bye")) << t.output();
  }
  std::ifstream in(history);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_NE(std::string::npos, saved.str().find("'kept'")) << saved.str();
  {
    // The up arrow brings back the last line of the earlier session.
    Terminal t(history);
    ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
    t.type("\x1b[A\r");
    ASSERT_TRUE(t.waitFor("| kept |")) << t.output();
    ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
    t.type("quit\r");
    EXPECT_EQ(0, t.status()) << t.output();
  }
  std::remove(history.c_str());
  rmdir(dir);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Statements running on the server whose text starts with prefix (through a zelsql of its own).
int Running(const std::string& prefix) {
  Result run = Zelsql({"-N", "--no-defaults", "-e",
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '" +
                           prefix + "%' AND ID <> CONNECTION_ID()"});
  return run.status == 0 ? std::atoi(run.out.c_str()) : -1;
}

TEST(ZelsqlPrompt, VerticalEndHistoryAStatementAnEntryAndCtrlC) {
  char dir[] = "/tmp/zelsqlpty.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string history = std::string(dir) + "/history";
  Terminal t(history);
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  t.type("SELECT 1 AS one,\r");
  ASSERT_TRUE(t.waitFor("    -> ")) << t.output();
  t.type("'x' AS two\\G\r");
  ASSERT_TRUE(t.waitFor("one: 1")) << t.output();
  ASSERT_TRUE(t.waitFor("two: x")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  // One entry for the two lines (libedit's form: the line end as \012), on disk while zelsql
  // still runs.
  EXPECT_EQ("_HiStOrY_V2_\nSELECT\\0401\\040AS\\040one,\\012'x'\\040AS\\040two\\134G\n",
            ReadFile(history));

  // Ctrl-C at the prompt drops the unfinished statement.
  t.type("SELECT 'dropped'\r");
  ASSERT_TRUE(t.waitFor("    -> ")) << t.output();
  t.type("\x03");
  ASSERT_TRUE(t.waitFor("^C")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  t.type("SELECT 'kept' AS k;\r");
  ASSERT_TRUE(t.waitFor("| kept |")) << t.output();
  EXPECT_EQ(std::string::npos, t.output().find("dropped |")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();

  // Ctrl-C during a statement: KILL QUERY, the server's processlist shows it gone, and the
  // prompt answers.
  const std::string sleeper = "SELECT SLEEP(30) AS zs" + std::to_string(getpid());
  t.type(sleeper + ";\r");
  bool bSeen = false;
  for (int i = 0; i < 100 && !bSeen; ++i) {
    bSeen = Running(sleeper) == 1;
    if (!bSeen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bSeen) << t.output();
  t.type("\x03");
  const auto sent = std::chrono::steady_clock::now();
  bool bGone = false;
  while (!bGone && std::chrono::steady_clock::now() - sent < std::chrono::seconds(2)) {
    bGone = Running(sleeper) == 0;
    if (!bGone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(bGone) << "the statement still runs 2 s after Ctrl-C";
  ASSERT_TRUE(t.waitFor("ERROR 1317 (70100): Query execution was interrupted")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  t.type("SELECT 'still here' AS s;\r");
  ASSERT_TRUE(t.waitFor("| still here |")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  t.type("\\q\r");
  EXPECT_EQ(0, t.status()) << t.output();
  // A statement an entry; the one dropped with Ctrl-C never ran and is not there.
  const std::string saved = ReadFile(history);
  EXPECT_EQ(6, std::count(saved.begin(), saved.end(), '\n')) << saved;
  EXPECT_EQ(std::string::npos, saved.find("dropped")) << saved;
  {
    // The next session reads the file back: two steps up is the statement before the last.
    Terminal again(history);
    ASSERT_TRUE(again.waitFor("zelsql> ")) << again.output();
    again.type("\x1b[A\x1b[A\r");
    ASSERT_TRUE(again.waitFor("| still here |")) << again.output();
    ASSERT_TRUE(again.waitFor("zelsql> ")) << again.output();
    again.type("\x04");
    EXPECT_EQ(0, again.status()) << again.output();
  }
  std::remove(history.c_str());
  rmdir(dir);
}

TEST(ZelsqlPrompt, ALonePAsksForThePassword) {
  Terminal t("/dev/null", {"-p", "--no-defaults"}, {{"ZELSQL_PASSWORD", ""}});
  ASSERT_TRUE(t.waitFor("Enter password: ")) << t.output();
  t.type(zeltest::server().password + "\r");
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  EXPECT_EQ(std::string::npos, t.output().find(zeltest::server().password)) << "echoed";
  t.type("SELECT CURRENT_USER() LIKE 'zeltest%' AS ok;\r");
  ASSERT_TRUE(t.waitFor("|  1 |")) << t.output();
  ASSERT_TRUE(t.waitFor("zelsql> ")) << t.output();
  t.type("\x04");
  EXPECT_EQ(0, t.status()) << t.output();
}

}  // namespace
}  // namespace zelsqltest
