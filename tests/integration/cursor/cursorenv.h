// What the command and cursor tests add to the shared object-interface helpers: connections on
// an ANSI or a Unicode character set, and the real client library on a connection of its own,
// for reading the server's own text of a value.
// Depends on objenv.h (the test support), zel/sqldriver.h and the client header.
#pragma once

#include <mysql.h>

#include <optional>
#include <string>
#include <vector>

#include "objenv.h"

namespace curtest {

using namespace objenv::trace;
using objenv::Cursor;
using objenv::Profile;
using objenv::CursorProfiles;
using objenv::Profiles;
using objenv::TraceLog;
using objenv::Unique;
using objenv::Wide;

// The process-wide driver over the real client library, with "3.0" declared.
inline SQLDriver *Driver() { return objenv::SharedDriver(); }

struct Connection : objenv::Connection {
  bool unicode = false;
  // On the shared server; unicode sets the character set utf8mb4 first, else none (ANSI).
  SQLResult Connect(bool bUnicode) {
    unicode = bUnicode;
    return Open(bUnicode ? "utf8mb4" : "");
  }
  // extra: connection-string settings joined to the profile's.
  SQLResult Connect(const objenv::Profile &profile, const std::string &extra = "") {
    unicode = profile.unicode;
    return Open(unicode ? "utf8mb4" : "", "", profile, extra);
  }
};

struct Command : objenv::Command {
  using objenv::Command::Command;
  // Runs sql and fails the test unless it returns 0 without rows.
  void Ok(const std::string &sql);
};

// A connection of the real client library with the character set the driver's connection uses.
struct Raw {
  explicit Raw(bool bUnicode);
  ~Raw();
  // The rows of a query as the server's text (nullopt for NULL), byte for byte.
  std::vector<std::vector<std::optional<std::string>>> Rows(const std::string &sql);
  MYSQL *m = nullptr;
};

}  // namespace curtest
