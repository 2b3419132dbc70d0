// Tracing without code: the category of each trace message, and a connection's trace file (the
// setting TraceFile, or ZELMYSQL_TRACE in the environment) with a timestamp, the server's id of
// the connection, the category and, for statements and client-library calls, their duration.
// Depends on the C++ library, POSIX (open, write, clock_gettime) and zel/sqldriver.h.
#ifndef ZEL_MYSQL_MYTRACE_H
#define ZEL_MYSQL_MYTRACE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "zel/sqldriver.h"

// The category of a message: uCategory when the caller names one (not 0), else from the text.
// A client-library call ("MySQL - mysql_real_connect") by its function: connect, prepare,
// execute, error, and vendor for the others; "MySQL - connected to ..." connect; any other text
// is a statement.
TRACECat TraceCategoryOf(const char *pszMessage, unsigned short uCategory);
// The category's word in the trace file: "statement", "execute", "connect", ...
const char *TraceCategoryName(TRACECat eCategory);

class TraceFileWriter;

// Written after a statement whose parameter values the file does not show.
constexpr char kTraceValuesMasked[] = " /* parameter values not shown (TraceValues=1 shows them) */";

// One connection's trace file. A call's record waits on its thread until the call returns
// (TraceCallReturned, from the bound functions), and a statement's until the call that runs it
// returns, so that both carry their duration; anything else is written at once.
class TraceSink {
 public:
  TraceSink() = default;
  ~TraceSink();
  TraceSink(const TraceSink &) = delete;
  TraceSink &operator=(const TraceSink &) = delete;

  // Opens (appending, created with mode 0600) pszPath, or ZELMYSQL_TRACE's file when pszPath
  // is empty; neither: tracing to a file is off. false with *pError set when pszPath cannot be
  // opened (ZELMYSQL_TRACE's file that cannot be opened leaves tracing off). bValues: statement
  // texts with their parameter values, else without.
  bool open(const char *pszPath, bool bValues, std::string *pError);
  void close();
  bool active() const { return file_ != nullptr; }
  bool values() const { return bValues_; }
  // One message of connection ulConnId (0 before the login); pszSuffix is written after it.
  void record(const char *pszText, TRACECat eCategory, unsigned long ulConnId,
              const char *pszSuffix = "");

 private:
  std::shared_ptr<TraceFileWriter> file_;
  std::string path_;
  bool bValues_ = false;
};

// Whether this thread has a record waiting for its call's return (kept cheap: the bound
// functions ask it around every call).
bool TraceCallPending();
// The call the waiting record announced has returned: it is written with its duration.
void TraceCallReturned();

#endif
