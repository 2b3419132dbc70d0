// What the value tests share: one connection read through either host interface (the driver
// object interface or the flat exports) on any profile (ANSI or Unicode, stored or streamed,
// text or binary path), the value of a column read with a named getter and rendered as text,
// and the description of a column. Depends on objenv.h, flatenv.h and GoogleTest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objenv.h"

namespace valtest {

enum class Host { kObject, kFlat };
inline const char *HostName(Host host) { return host == Host::kFlat ? "flat" : "object"; }

// The getters a case reads with; each interface calls its own of the same name.
enum class Get { kInt8, kInt16, kInt32, kInt64, kBcd, kTimeStamp, kTime, kDate, kString, kWide,
                 kBytes, kBlob };
const char *GetName(Get get);

struct Desc {
  int rc = 0;
  int type = 0, sub = 0, precision = 0, scale = 0;
  int length = 0;  // the interface's own: the flat one leaves out the varbytes prefix
};

// What one getter answered: its code, the value as text ("NULL" for SQL NULL; integers in
// decimal, decimals as digits with their point, timestamps "yyyy-mm-dd hh:mm:ss.fff", times
// "hh:mm:ss.fff", bytes in upper-case hexadecimal, texts and blobs as UTF-8), and on a failure
// the message of its code.
struct Answer {
  int rc = 0;
  std::string text;
  std::string message;
};

class Session {
 public:
  virtual ~Session() = default;
  // A connection on the shared server with the profile's settings and these (comma-separated,
  // "" for none) added; 0 or the connect's code, with its message in *message.
  virtual int Open(const objenv::Profile &profile, const std::string &settings,
                   std::string *message) = 0;
  // Runs a statement without rows; fails the test otherwise.
  virtual void Run(const std::string &sql) = 0;
  // Runs a query and keeps its reader; 0 or the code, with the message in *message.
  virtual int Query(const std::string &sql, std::string *message = nullptr) = 0;
  virtual int Next() = 0;
  virtual Desc Describe(int column) = 0;  // columns counted from 0
  virtual Answer Read(int column, Get get) = 0;
  virtual void CloseReader() = 0;
  // Prepares sql with one marker, sets it to *value of logical type (ltTIMESTAMP: an
  // SQLLTIMESTAMP, ltDATE: a day number, ltTIME: milliseconds) and executes it without rows.
  // 0, or the first code that was not, with its message in *message.
  virtual int Send(const std::string &sql, int type, const void *value,
                   std::string *message) = 0;
};

std::unique_ptr<Session> NewSession(Host host);

// Every profile on both interfaces, for tables of cases that must hold everywhere.
struct Way {
  objenv::Profile profile;
  Host host;
  std::string Name() const { return std::string(profile.name) + "/" + HostName(host); }
};
std::vector<Way> Ways();

// The texts one getter answers on a column of this type that the case expects.
std::string Rendered(const Answer &answer);

}  // namespace valtest
