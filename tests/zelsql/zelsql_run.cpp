// The child process runner over fork/exec, pipes and poll.
#include "zelsql_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "testenv.h"

namespace zelsqltest {

// The password is not among these flags: PrepareChildEnvironment passes it through the
// environment, so a bare run gets it too.
std::vector<std::string> ServerFlags() {
  const auto& s = zeltest::server();
  return {"-h", s.host, "-P", std::to_string(s.port), "-u", s.user, "-D", s.database};
}

// Wrapper words come first, then the program, the server flags and args, so execvp starts the
// wrapper when there is one.
std::vector<std::string> Command(const std::vector<std::string>& args, bool bare) {
  std::vector<std::string> argv;
  if (const char* wrapper = std::getenv("ZELSQL_TEST_WRAPPER"); wrapper != nullptr && *wrapper) {
    // Splits at white space alone, so quotes in the variable do not group words: "valgrind -q"
    // gives two entries.
    std::istringstream words(wrapper);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  argv.push_back(ZELSQL_PROGRAM);
  if (!bare) {
    for (const std::string& f : ServerFlags()) argv.push_back(f);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Run calls this in the forked child, so the test process keeps its own environment. env comes
// last to override the defaults; an empty value unsets a variable, so none can be passed on as
// empty.
void PrepareChildEnvironment(const std::map<std::string, std::string>& env) {
  setenv("ZELSQL_PASSWORD", zeltest::server().password.c_str(), 1);
  setenv("ZELSQL_HISTFILE", "/dev/null", 1);
#ifdef ZELSQL_LIBRARY_DIR
  setenv("LD_LIBRARY_PATH", ZELSQL_LIBRARY_DIR, 1);
#endif
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

namespace {

// The plain and the valgrind run of these tests may share the server at the same moment, so the
// objects the tests make (all named zs_...) carry the test process's number on the way in and
// lose it on the way out.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so that text is not replaced again. from must not
  // be empty, since an empty string matches at any position.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// With process number 4711, zs_types becomes zs4711_types.
const std::string& OwnPrefix() {
  static const std::string prefix = "zs" + std::to_string(getpid()) + "_";
  return prefix;
}

Result Run(const std::vector<std::string>& args, const std::string& input,
           const std::map<std::string, std::string>& env, bool bare);

}  // namespace

Result Zelsql(const std::vector<std::string>& args, const std::string& input,
           const std::map<std::string, std::string>& env, bool bare) {
  std::vector<std::string> own;
  for (const std::string& a : args) own.push_back(Replace(a, "zs_", OwnPrefix()));
  Result run = Run(own, Replace(input, "zs_", OwnPrefix()), env, bare);
  run.out = Replace(run.out, OwnPrefix(), "zs_");
  run.err = Replace(run.err, OwnPrefix(), "zs_");
  return run;
}

namespace {

Result Run(const std::vector<std::string>& args, const std::string& input,
           const std::map<std::string, std::string>& env, bool bare) {
  Result run;
  signal(SIGPIPE, SIG_IGN);  // a zelsql that stops reading early must not end the test
  const std::vector<std::string> argv = Command(args, bare);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1], or its standard input would not end when the parent
    // closes the other copy.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    PrepareChildEnvironment(env);
    std::vector<char*> p;
    for (const std::string& a : argv) p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    execvp(p[0], p.data());
    // _exit leaves the test process's copied exit handlers and buffers alone.
    _exit(127);
  }
  // While the parent held a write end, read would not report the end of that output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write could stall on a full pipe while the child waits for its own output to be
  // read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  // Bounded: a run that takes longer than this is killed and fails its test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // poll skips negative descriptors and clears their revents; in[1] relies on the same once it
    // is closed.
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (poll(fds, 3, 1000) < 0) break;
    char buffer[65536];
    for (int k = 0; k < 2; ++k) {
      // A hang-up may come without POLLIN, so any event leads to a read, which returns 0 at the
      // end.
      if (fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (k == 0 ? outOpen : errOpen) = false;
      } else {
        (k == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  // Killing first keeps waitpid from blocking on a child that outlived the deadline.
  if (outOpen || errOpen) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = (!outOpen && !errOpen && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

std::string Timeless(const std::string& text) {
  static const std::regex kTime("\\([0-9]+\\.[0-9]+ sec\\)");
  return std::regex_replace(text, kTime, "(T sec)");
}

// A file that cannot be opened gives an empty string.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(ZELSQL_EXPECTED_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zelsqltest
