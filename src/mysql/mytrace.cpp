// Trace categories and the trace file (mytrace.h).
#include "mytrace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <new>

namespace {

constexpr char kCallPrefix[] = "MySQL - ";

struct CallCategory {
  const char *pszFunction;
  TRACECat eCategory;
};

const CallCategory kCallCategories[] = {
    {"mysql_init", traceCONNECT},
    {"mysql_real_connect", traceCONNECT},
    {"mysql_close", traceCONNECT},
    {"mysql_ping", traceCONNECT},
    {"mysql_reset_connection", traceCONNECT},
    {"mysql_set_character_set", traceCONNECT},
    {"mysql_error", traceERROR},
    {"mysql_stmt_error", traceERROR},
    {"mysql_stmt_prepare", traceQPREPARE},
    {"mysql_real_query", traceQEXECUTE},
    {"mysql_stmt_execute", traceQEXECUTE},
    {"mariadb_stmt_execute_direct", traceQEXECUTE},
    {"mysql_read_query_result", traceQEXECUTE},
};

// A client-library call names one function after the prefix: no blank in it.
bool IsCall(const char *pszMessage) {
  if (strncmp(pszMessage, kCallPrefix, sizeof kCallPrefix - 1) != 0) return false;
  const char *pszName = pszMessage + sizeof kCallPrefix - 1;
  return *pszName && !strchr(pszName, ' ');
}

double Seconds(const timespec &from, const timespec &to) {
  return double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) / 1e9;
}

}  // namespace

// The open file; shared by its sink and the records still waiting on some thread.
class TraceFileWriter {
 public:
  explicit TraceFileWriter(int fd) : fd_(fd) {}
  ~TraceFileWriter() { ::close(fd_); }
  // One whole line in one write, so lines of several connections do not interleave.
  void write(const std::string &line) {
    const char *p = line.data();
    size_t n = line.size();
    while (n > 0) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // tracing never fails the traced operation
      p += w;
      n -= static_cast<size_t>(w);
    }
  }

 private:
  int fd_;
};

namespace {

struct Waiting {
  std::shared_ptr<TraceFileWriter> file;
  std::string text;  // the formatted line up to the duration field
  std::string rest;  // the text after it
  timespec start;
};

// At most a statement and the call that runs it wait on a thread.
struct ThreadWaiting {
  Waiting statement, call;
  bool bStatement = false, bCall = false;
};

// Only trivial thread-locals: one with a destructor would keep the library from unloading
// (dlclose), which the pools' closing of idle sessions relies on. The record lives on the heap
// only while something waits, between a message and its call's return.
thread_local ThreadWaiting *tlsWaiting = nullptr;
thread_local bool tlsPending = false;

std::string FormatHead(const timespec &now, unsigned long ulConnId, TRACECat eCategory) {
  struct tm parts;
  gmtime_r(&now.tv_sec, &parts);
  char szHead[96];
  snprintf(szHead, sizeof szHead, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ conn=%lu %s",
           parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
           parts.tm_sec, now.tv_nsec / 1000, ulConnId, TraceCategoryName(eCategory));
  return szHead;
}

// The message on one line: line breaks and backslashes written as escapes.
std::string OneLine(const char *pszText) {
  std::string out;
  for (const char *p = pszText; *p; ++p) {
    if (*p == '\n')
      out += "\\n";
    else if (*p == '\r')
      out += "\\r";
    else if (*p == '\\')
      out += "\\\\";
    else
      out += *p;
  }
  return out;
}

void Write(Waiting &w, const timespec *pEnd) {
  char szDuration[40];
  if (pEnd)
    snprintf(szDuration, sizeof szDuration, " %.6fs ", Seconds(w.start, *pEnd));
  else
    snprintf(szDuration, sizeof szDuration, " - ");
  w.file->write(w.text + szDuration + w.rest + "\n");
  w.file.reset();
}

// Writes what waits on this thread; pEnd null: without a duration (its call never came).
void FlushWaiting(const timespec *pEnd) {
  ThreadWaiting *t = tlsWaiting;
  tlsWaiting = nullptr;
  tlsPending = false;
  if (!t) return;
  if (t->bStatement) Write(t->statement, pEnd);
  if (t->bCall) Write(t->call, pEnd);
  delete t;
}

}  // namespace

TRACECat TraceCategoryOf(const char *pszMessage, unsigned short uCategory) {
  if (uCategory != 0) return static_cast<TRACECat>(uCategory);
  if (!pszMessage) return traceUNKNOWN;
  if (strncmp(pszMessage, kCallPrefix, sizeof kCallPrefix - 1) != 0) return traceSTMT;
  const char *pszName = pszMessage + sizeof kCallPrefix - 1;
  if (!IsCall(pszMessage)) return strncmp(pszName, "connected", 9) == 0 ? traceCONNECT : traceMISC;
  for (const CallCategory &c : kCallCategories)
    if (strcmp(pszName, c.pszFunction) == 0) return c.eCategory;
  return traceVENDOR;
}

const char *TraceCategoryName(TRACECat eCategory) {
  switch (eCategory) {
    case traceQPREPARE: return "prepare";
    case traceQEXECUTE: return "execute";
    case traceERROR: return "error";
    case traceSTMT: return "statement";
    case traceCONNECT: return "connect";
    case traceTRANSACT: return "transaction";
    case traceBLOB: return "blob";
    case traceMISC: return "misc";
    case traceVENDOR: return "vendor";
    case traceDATAIN: return "datain";
    case traceDATAOUT: return "dataout";
    default: return "unknown";
  }
}

TraceSink::~TraceSink() { close(); }

bool TraceSink::open(const char *pszPath, bool bValues, std::string *pError) {
  const char *pszFile = pszPath && *pszPath ? pszPath : getenv("ZELMYSQL_TRACE");
  bValues_ = bValues;
  if (!pszFile || !*pszFile) {
    close();
    return true;
  }
  // The same file again (a reconnect) keeps the open one.
  if (file_ && path_ == pszFile) return true;
  close();
  int fd = ::open(pszFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file named by the environment alone does not stop the connection.
    if (!pszPath || !*pszPath) return true;
    if (pError) *pError = std::string(pszFile) + ": " + strerror(errno);
    return false;
  }
  file_ = std::make_shared<TraceFileWriter>(fd);
  path_ = pszFile;
  return true;
}

void TraceSink::close() {
  // What waits on this thread for this file is written now, without a duration.
  const ThreadWaiting *t = tlsWaiting;
  if (file_ && t &&
      ((t->bStatement && t->statement.file == file_) || (t->bCall && t->call.file == file_)))
    FlushWaiting(nullptr);
  file_.reset();
  path_.clear();
}

void TraceSink::record(const char *pszText, TRACECat eCategory, unsigned long ulConnId,
                       const char *pszSuffix) {
  if (!file_ || !pszText) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const bool bCall = IsCall(pszText);
  const bool bStatement = eCategory == traceSTMT || eCategory == traceTRANSACT;
  // A waiting call that another message follows came back unseen (a library function the
  // table does not time); a waiting statement is run by the call after it.
  if (tlsWaiting && (tlsWaiting->bCall || (tlsWaiting->bStatement && !bCall)))
    FlushWaiting(nullptr);
  Waiting w{file_, FormatHead(now, ulConnId, eCategory), OneLine(pszText) + pszSuffix, now};
  if (!bCall && !bStatement) {
    Write(w, nullptr);
    return;
  }
  if (!tlsWaiting) tlsWaiting = new (std::nothrow) ThreadWaiting;
  if (!tlsWaiting) return;  // tracing never fails the traced operation
  if (bCall) {
    tlsWaiting->call = std::move(w);
    tlsWaiting->bCall = true;
    tlsPending = true;
  } else {
    tlsWaiting->statement = std::move(w);
    tlsWaiting->bStatement = true;
  }
}

bool TraceCallPending() { return tlsPending; }

void TraceCallReturned() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  FlushWaiting(&now);
}
